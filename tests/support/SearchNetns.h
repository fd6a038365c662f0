#pragma once
// The private network of the camera search's tests and benchmark, made by
// tests/ptz/ptzsearch-harness.sh: an app namespace (198.19.4.1) and a camera
// namespace joined by a veth pair, tagged with this process's id. Programs run
// inside them as children ("ip netns exec"); the searching one is this test or
// benchmark binary again, in a role. The namespaces go with this object.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class SearchNetns {
public:
    enum class Up { ok, skipped, failed };

    explicit SearchNetns(QString harness);
    ~SearchNetns();
    SearchNetns(const SearchNetns&) = delete;
    SearchNetns& operator=(const SearchNetns&) = delete;

    // Makes the two namespaces with the network 198.19.4.0/prefix and the
    // camera addresses. `message`: why it was skipped or failed.
    Up up(int prefix, const QStringList& cameraAddresses, QString* message);
    // Deletes them and whatever still runs inside; true when both are gone.
    bool down(QString* message = nullptr);

    QString appNs() const;
    QString camNs() const;
    static QString appAddress() { return QStringLiteral("198.19.4.1"); }

    // `program args` inside namespace `ns`, with `env` ("KEY=value") added to
    // this process's environment. Started; check waitForStarted.
    std::unique_ptr<QProcess> start(const QString& ns, const QStringList& env, const QString& program,
                                    const QStringList& args) const;

    static QString ipTool();

private:
    QString harness_;
    QString tag_;
    bool raised_ = false;
};

// Reads lines from a child until one satisfies `match`, the child ends, or
// `timeoutMs` pass. Every line read is appended to `transcript`. Runs the
// event loop meanwhile when there is one.
bool waitForLine(QProcess& child, const std::function<bool(const QString&)>& match, int timeoutMs,
                 QStringList* transcript, QString* matched = nullptr);
