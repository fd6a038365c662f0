#include <gtest/gtest.h>

#include <QSignalSpy>

#include "base/Settings.h"

TEST(Settings, StoreIsIsolatedFromTheUsers) {
    const QString file = Settings::shared().fileName();
    EXPECT_TRUE(file.startsWith(qEnvironmentVariable("TAVINOR_TEST_HOME"))) << file.toStdString();
}

TEST(Settings, TypedValuesRoundTripAndSignal) {
    auto& s = Settings::shared();
    s.clear();
    QSignalSpy spy(&s, &Settings::changed);

    EXPECT_EQ(s.text("address", "none"), "none");
    s.setText("address", "192.168.1.20");
    s.setNumber("multiSourceGlideSeconds", 1.5);
    s.setInteger("count", 7);
    s.setFlag("webEnabled", true);
    s.setNumbers("buttonMap", {3, 1, 2, 1000});
    s.setData("inputNames", QByteArray("{\"1\":\"Cam\"}"));

    EXPECT_EQ(spy.count(), 6);
    EXPECT_EQ(spy.at(0).at(0).toString(), "address");
    s.sync();

    EXPECT_EQ(s.text("address"), "192.168.1.20");
    EXPECT_DOUBLE_EQ(s.number("multiSourceGlideSeconds"), 1.5);
    EXPECT_EQ(s.integer("count"), 7);
    EXPECT_TRUE(s.flag("webEnabled"));
    EXPECT_FALSE(s.flag("missing"));
    EXPECT_TRUE(s.flag("missing", true));
    EXPECT_EQ(s.numbers("buttonMap"), (QList<qint64>{3, 1, 2, 1000}));
    EXPECT_TRUE(s.numbers("nothing").isEmpty());
    EXPECT_EQ(s.data("inputNames"), QByteArray("{\"1\":\"Cam\"}"));

    s.remove("address");
    EXPECT_FALSE(s.contains("address"));
    EXPECT_EQ(spy.count(), 7);
}

TEST(Settings, SurvivesANewReaderOfTheSameFile) {
    auto& s = Settings::shared();
    s.setText("lang", "fr");
    s.setNumbers("buttonMap", {5, 4});
    s.sync();
    QSettings other(s.fileName(), QSettings::IniFormat);
    EXPECT_EQ(other.value("lang").toString(), "fr");
}
