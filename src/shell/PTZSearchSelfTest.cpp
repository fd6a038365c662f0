/*
 * Wraps a camera search in the interface the self-test expects, forwarding each call and
 * converting the results. The adapter shares ownership of the search, which therefore lives at
 * least as long as the adapter.
 */
#include "shell/PTZSearchSelfTest.h"

namespace {

class Adapter final : public SelfTest::CameraSearch {
public:
    explicit Adapter(std::shared_ptr<PTZSearch> search) : search_(std::move(search)) {}

    void start() override { search_->start(); }
    bool searching() const override { return search_->searching(); }
    QString status() const override { return search_->status(); }
    QList<Found> found() const override {
        QList<Found> out;
        for (const FoundCamera& f : search_->found()) out.append(Found{f.ip, f.name, f.protos});
        return out;
    }

private:
    std::shared_ptr<PTZSearch> search_;
};

}  // namespace

namespace PTZSearchSelfTest {

std::unique_ptr<SelfTest::CameraSearch> make(const PTZSearch::Factory& factory) {
    // An empty factory, or one that returns null, gives the caller a null pointer instead of an
    // adapter.
    std::shared_ptr<PTZSearch> search = factory ? factory() : nullptr;
    if (!search) return nullptr;
    return std::make_unique<Adapter>(std::move(search));
}

}  // namespace PTZSearchSelfTest
