// The AUTO light with an injected clock and timer: durations by style and
// rate, one start per light, the reset after the duration plus 1.5 s unless a
// transition still runs, and the switcher's changes (never the first values).

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "switcher/AutoLight.h"

namespace {

struct Rig {
    QHash<QString, QList<JV>> state;
    qint64 now = 0;
    std::multimap<qint64, std::function<void()>> due;
    int starts = 0, clears = 0;
    std::unique_ptr<AutoLight> light;

    void make() {
        AutoLight::Deps d;
        d.value = [this](const QString& id) { return state.value(id); };
        d.clockMs = [this] { return now; };
        d.schedule = [this](int ms, std::function<void()> fn) { due.emplace(now + ms, std::move(fn)); };
        light = std::make_unique<AutoLight>(d);
        QObject::connect(light.get(), &AutoLight::started, [this](double) { ++starts; });
        QObject::connect(light.get(), &AutoLight::cleared, [this] { ++clears; });
    }
    void advance(qint64 ms) {
        const qint64 until = now + ms;
        while (!due.empty() && due.begin()->first <= until) {
            now = due.begin()->first;
            auto fn = std::move(due.begin()->second);
            due.erase(due.begin());
            fn();
        }
        now = until;
    }
    void set(const QString& id, JV v) {
        state[id] = {v};
        light->observe();
    }
};

TEST(AutoLight, DurationByStyleAndRate) {
    struct Case {
        QList<std::pair<QString, JV>> values;
        double seconds;
    };
    const QList<Case> cases{
        {{}, 1.0},
        {{{"transitionStyle", "wipe"}}, 1.0},
        {{{"transitionStyle", "wipe"}, {"transitionWipeRate", 0.1}}, 0.3},
        {{{"transitionStyle", "Wipe"}, {"transitionWipeRate", 12}}, 8.0},
        {{{"transitionStyle", "DIP"}, {"transitionDipRate", 2.5}, {"transitionMixRate", 4}}, 2.5},
        {{{"transitionStyle", 2}, {"transitionMixRate", 3}, {"transitionDipRate", 5}}, 3.0},
        {{{"transitionStyle", "Sting"}, {"transitionMixRate", "1.5"}}, 1.5},
        {{{"transitionMixRate", "fast"}}, 1.0},
        // No number: the light takes its 1 s, never NaN.
        {{{"transitionMixRate", "NaN"}}, 1.0},
        {{{"transitionMixRate", "inf"}}, 1.0},
        {{{"transitionStyle", "Dip"}, {"transitionDipRate", "-Infinity"}}, 1.0},
        {{{"transitionMixRate", std::numeric_limits<double>::quiet_NaN()}}, 1.0},
    };
    for (const Case& c : cases) {
        QHash<QString, QList<JV>> st;
        for (const auto& [k, v] : c.values) st[k] = {v};
        EXPECT_DOUBLE_EQ(AutoLight::seconds([&](const QString& id) { return st.value(id); }), c.seconds);
    }
}

TEST(AutoLight, StartsOnceAndResetsAfterDurationPlusDelay) {
    Rig r;
    r.state["transitionMixRate"] = {JV(2.0)};
    r.make();
    r.light->start();
    EXPECT_TRUE(r.light->lit());
    r.advance(1000);
    EXPECT_NEAR(r.light->fade(), 0.5, 1e-9);
    r.light->start();  // a second AUTO inside the light does not restart it
    EXPECT_EQ(r.starts, 1);
    EXPECT_NEAR(r.light->fade(), 0.5, 1e-9);
    r.advance(2499);  // 3.499 s after the start
    EXPECT_TRUE(r.light->lit());
    EXPECT_DOUBLE_EQ(r.light->fade(), 1.0);
    r.advance(1);
    EXPECT_FALSE(r.light->lit());
    EXPECT_EQ(r.clears, 1);
}

TEST(AutoLight, ResetSkippedWhileTransitionRuns) {
    Rig r;
    r.make();
    r.set("transitionStatus", true);  // the switcher reports it: lights
    EXPECT_EQ(r.starts, 1);
    r.advance(5000);
    EXPECT_TRUE(r.light->lit());  // reset at 2.5 s skipped
    r.set("transitionStatus", false);
    EXPECT_FALSE(r.light->lit());
    EXPECT_EQ(r.clears, 1);
}

TEST(AutoLight, ProgramChangeDarkensAndFirstValuesFireNothing) {
    Rig r;
    r.state["pgmIndex"] = {JV(1)};
    r.state["transitionStatus"] = {JV(true)};
    r.make();  // first show with a transition running: nothing
    r.light->observe();
    EXPECT_EQ(r.starts, 0);
    EXPECT_FALSE(r.light->lit());

    r.set("transitionStatus", false);
    r.light->start();
    r.set("pgmIndex", 2);
    EXPECT_FALSE(r.light->lit());
    EXPECT_EQ(r.clears, 1);
    r.set("pgmIndex", 2);  // no change, nothing
    r.set("pvwIndex", 5);
    EXPECT_EQ(r.clears, 1);
    EXPECT_EQ(r.starts, 1);
}

TEST(AutoLight, EarlierResetCanEndALaterLight) {
    Rig r;
    r.make();
    r.light->start();  // reset queued at 2.5 s
    r.advance(100);
    r.set("pgmIndex", 4);  // dark
    r.advance(2000);
    r.light->start();  // lit again at 2.1 s
    r.advance(400);    // the first reset runs at 2.5 s and is not cancelled
    EXPECT_FALSE(r.light->lit());
}

}  // namespace
