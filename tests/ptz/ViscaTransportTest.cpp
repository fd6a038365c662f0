// The VISCA transport against stand-in cameras on loopback: framing, one
// reused connection per endpoint, the Sony reset and sequence numbers, what
// counts as a failure, replies read and dropped, order under load, stop
// commands that are never lost, descriptors and shut-down.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QHostInfo>
#include <atomic>
#include <memory>
#include <thread>

#include "ptz/ViscaTransport.h"
#include "support/FakeCamera.h"
#include "support/FakeSwitcher.h"
#include "support/TestSupport.h"

using testsupport::spin;
using testsupport::waitUntil;
using CamKind = FakeCamera::Kind;
using namespace std::chrono_literals;

namespace {

const QByteArray kMove = QByteArray::fromHex("8101060105020201FF");
const QByteArray kStop = QByteArray::fromHex("8101060101010303FF");
const QByteArray kZoomStop = QByteArray::fromHex("8101040700FF");

// Failure reports, counted on the transport's thread.
struct Failures {
    std::atomic<int> count{0};
    std::function<void()> callback() {
        return [this] { ++count; };
    }
};

CameraProto protoOf(CamKind k) {
    return k == CamKind::udp ? CameraProto::udp : k == CamKind::sony ? CameraProto::sony : CameraProto::tcp;
}
const char* nameOf(CamKind k) { return k == CamKind::udp ? "udp" : k == CamKind::sony ? "sony" : "tcp"; }
const CamKind kKinds[] = {CamKind::udp, CamKind::sony, CamKind::tcp};

// A command that carries a number 0 … 16383 in two bytes, no FF inside.
QByteArray numbered(int i) {
    QByteArray b = QByteArray::fromHex("8101060100000303FF");
    b[4] = char((i >> 7) & 0x7F);
    b[5] = char(i & 0x7F);
    return b;
}

int openDescriptors() {
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

std::unique_ptr<ViscaTransport> makeTransport(std::chrono::milliseconds timeout = 5000ms) {
    return std::make_unique<ViscaTransport>(ViscaTiming{timeout});
}

void send(ViscaTransport& t, const FakeCamera& cam, const QByteArray& bytes, Failures* f = nullptr,
          const QString& host = QStringLiteral("127.0.0.1"), std::optional<CameraProto> proto = std::nullopt) {
    t.send(bytes, host, cam.port(), proto.value_or(protoOf(cam.kind())), f ? f->callback() : std::function<void()>());
}

QList<quint32> sequences(const FakeCamera& cam) {
    QList<quint32> out;
    for (const auto& m : cam.messages()) out << m.sequence;
    return out;
}

}  // namespace

TEST(ViscaTransport, SonyFramesEveryCommandAfterTheReset) {
    FakeCamera cam(CamKind::sony);
    ASSERT_TRUE(cam.ok());
    auto t = makeTransport();
    send(*t, cam, kZoomStop);
    send(*t, cam, kMove);
    ASSERT_TRUE(cam.waitForPayloads(2));
    const auto arrivals = cam.arrivals();
    ASSERT_EQ(arrivals.size(), 3);
    EXPECT_EQ(arrivals[0].bytes.toHex(' '), "02 00 00 01 00 00 00 00 01");
    EXPECT_EQ(arrivals[1].bytes.toHex(' '), "01 00 00 06 00 00 00 01 81 01 04 07 00 ff");
    EXPECT_EQ(arrivals[2].bytes, ViscaTransport::sonyCommand(2, kMove));
    EXPECT_EQ(cam.senders().size(), 1);  // one connection
    EXPECT_TRUE(cam.violations().isEmpty()) << cam.violations().join('\n').toStdString();
    EXPECT_EQ(t->stats().opened, 1);
}

TEST(ViscaTransport, RawTransportsCarryTheBytesUnchangedOnOneConnection) {
    for (CamKind k : {CamKind::udp, CamKind::tcp}) {
        SCOPED_TRACE(nameOf(k));
        FakeCamera cam(k);
        auto t = makeTransport();
        for (int i = 0; i < 20; ++i) send(*t, cam, numbered(i));
        ASSERT_TRUE(cam.waitForPayloads(20));
        QList<QByteArray> want;
        for (int i = 0; i < 20; ++i) want << numbered(i);
        EXPECT_EQ(cam.payloads(), want);
        EXPECT_EQ(cam.senders().size(), 1);
        if (k == CamKind::udp) {
            EXPECT_EQ(cam.arrivals().size(), 20);  // one datagram per command
        }
        if (k == CamKind::tcp) {
            EXPECT_EQ(cam.acceptedCount(), 1);
        }
    }
}

TEST(ViscaTransport, TransportAndPortMakeSeparateConnections) {
    // One raw camera reached once over udp and once over sony: two connections,
    // the sony one with its own reset and numbers.
    FakeCamera cam(CamKind::udp);
    auto t = makeTransport();
    send(*t, cam, numbered(1), nullptr, "127.0.0.1", CameraProto::udp);
    send(*t, cam, numbered(2), nullptr, "127.0.0.1", CameraProto::sony);
    send(*t, cam, numbered(3), nullptr, "127.0.0.1", CameraProto::udp);
    send(*t, cam, numbered(4), nullptr, "127.0.0.1", CameraProto::sony);
    ASSERT_TRUE(waitUntil([&] { return cam.arrivals().size() == 5; }));
    const auto senders = cam.senders();
    ASSERT_EQ(senders.size(), 2);
    QHash<quint16, QList<QByteArray>> by;
    for (const auto& a : cam.arrivals()) by[a.fromPort] << a.bytes;
    EXPECT_EQ(by[senders[0]], (QList<QByteArray>{numbered(1), numbered(3)}));
    EXPECT_EQ(by[senders[1]],
              (QList<QByteArray>{ViscaTransport::sonyReset(), ViscaTransport::sonyCommand(1, numbered(2)),
                                 ViscaTransport::sonyCommand(2, numbered(4))}));
    EXPECT_EQ(ViscaTransport::key(CameraProto::sony, "192.168.1.20", 52381), "sony|192.168.1.20|52381");
}

TEST(ViscaTransport, SequenceWrapsFromTheLargestNumberToZero) {
    FakeCamera cam(CamKind::sony);
    auto t = makeTransport();
    send(*t, cam, numbered(1));
    t->setLastSequence(ViscaTransport::key(CameraProto::sony, "127.0.0.1", cam.port()), 0xFFFFFFFEu);
    send(*t, cam, numbered(2));
    send(*t, cam, numbered(3));
    send(*t, cam, numbered(4));
    ASSERT_TRUE(cam.waitForPayloads(4));
    EXPECT_EQ(sequences(cam), (QList<quint32>{0, 1, 0xFFFFFFFFu, 0, 1}));
    EXPECT_EQ(cam.violations().size(), 1);  // the jump the seam made; the wrap itself is in order
}

TEST(ViscaTransport, AHostNameLosesNothing) {
    for (CamKind k : kKinds) {
        SCOPED_TRACE(nameOf(k));
        FakeCamera cam(k);
        auto t = makeTransport();
        Failures f;
        for (int i = 0; i < 50; ++i) send(*t, cam, numbered(i), &f, "localhost");
        ASSERT_TRUE(cam.waitForPayloads(50));
        QList<QByteArray> want;
        for (int i = 0; i < 50; ++i) want << numbered(i);
        EXPECT_EQ(cam.payloads(), want);
        EXPECT_EQ(f.count, 0);
        EXPECT_TRUE(cam.violations().isEmpty());
    }
}

TEST(ViscaTransport, RefusedConnectionsFailAndTheNextCommandOpensANewOne) {
    for (CamKind k : kKinds) {
        SCOPED_TRACE(nameOf(k));
        FakeCamera cam(k);
        cam.stop();  // the port is closed: TCP refuses, UDP gets the system's ICMP answer
        auto t = makeTransport();
        Failures f;
        send(*t, cam, numbered(1), &f);
        ASSERT_TRUE(waitUntil([&] { return f.count >= 1; })) << "no failure reported";
        ASSERT_TRUE(waitUntil([&] { return t->stats().open == 0; }));
        t->sync();
        // Sony: the reset's refusal may be noticed by the command's own write,
        // which then goes out once more on a new connection and fails there too.
        const int failures = f.count;
        EXPECT_LE(failures, k == CamKind::sony ? 2 : 1);
        ASSERT_TRUE(cam.start());
        send(*t, cam, numbered(2), &f);
        send(*t, cam, numbered(3), &f);
        ASSERT_TRUE(cam.waitForPayloads(2));
        EXPECT_EQ(cam.payloads(), (QList<QByteArray>{numbered(2), numbered(3)}));
        if (k == CamKind::sony) {
            EXPECT_EQ(sequences(cam), (QList<quint32>{0, 1, 2}));  // reset, then from 1 again
        }
        EXPECT_TRUE(cam.violations().isEmpty());
        // Nothing more may fail: the new connection is fine.
        spin(50);
        EXPECT_EQ(f.count, failures);  // the new connection is fine
    }
}

TEST(ViscaTransport, OnlyTheCreatingCommandsCallbackCounts) {
    FakeCamera cam(CamKind::tcp);
    StalledListener stalled;
    ASSERT_TRUE(stalled.ok());
    auto t = makeTransport(300ms);
    Failures first, later;
    t->send(kMove, "127.0.0.1", stalled.port(), CameraProto::tcp, first.callback());
    t->send(kStop, "127.0.0.1", stalled.port(), CameraProto::tcp, later.callback());
    ASSERT_TRUE(waitUntil([&] { return first.count == 1; }, 3000));
    spin(50);  // nothing may come for the later command
    EXPECT_EQ(later.count, 0);
}

TEST(ViscaTransport, ASilentHostFailsAfterTheConnectTimeOut) {
    StalledListener stalled;
    ASSERT_TRUE(stalled.ok());
    auto t = makeTransport(250ms);
    Failures f;
    QElapsedTimer clock;
    clock.start();
    t->send(kMove, "127.0.0.1", stalled.port(), CameraProto::tcp, f.callback());
    ASSERT_TRUE(waitUntil([&] { return f.count == 1; }, 3000));
    EXPECT_GE(clock.elapsed(), 200);
    EXPECT_EQ(t->stats().open, 0);
}

TEST(ViscaTransport, TcpRepliesAreReadInPiecesAndDropped) {
    FakeCamera cam(CamKind::tcp);
    cam.setAnswerBytes(10 * 1024);
    auto t = makeTransport();
    Failures f;
    send(*t, cam, numbered(1), &f);
    ASSERT_TRUE(cam.waitForPayloads(1));
    ASSERT_TRUE(waitUntil([&] { return t->stats().repliesBytes >= 10 * 1024; }));
    EXPECT_EQ(cam.unreadByPeer(), 0);
    EXPECT_LE(t->stats().largestRead, 4096);
    EXPECT_GT(t->stats().largestRead, 0);
    cam.setAnswerBytes(0);
    send(*t, cam, numbered(2), &f);  // the connection is still the same and usable
    ASSERT_TRUE(cam.waitForPayloads(2));
    EXPECT_EQ(cam.acceptedCount(), 1);
    EXPECT_EQ(f.count, 0);
}

TEST(ViscaTransport, APeerThatClosesEndsTheConnectionWithoutAReport) {
    FakeCamera cam(CamKind::tcp);
    auto t = makeTransport();
    Failures f;
    send(*t, cam, numbered(1), &f);
    ASSERT_TRUE(cam.waitForPayloads(1));
    cam.closeClients();
    ASSERT_TRUE(waitUntil([&] { return t->stats().open == 0; }));
    send(*t, cam, numbered(2), &f);
    ASSERT_TRUE(cam.waitForPayloads(2));
    EXPECT_EQ(cam.acceptedCount(), 2);
    EXPECT_EQ(f.count, 0);

    // Closed and written to at once: the close is noticed before the write.
    cam.closeClients();
    send(*t, cam, numbered(3), &f);
    ASSERT_TRUE(cam.waitForPayloads(3));
    EXPECT_EQ(cam.payloads().last(), numbered(3));
    EXPECT_EQ(f.count, 0);
}

TEST(ViscaTransport, APeerThatResetsFails) {
    FakeCamera cam(CamKind::tcp);
    auto t = makeTransport();
    Failures f;
    send(*t, cam, numbered(1), &f);
    ASSERT_TRUE(cam.waitForPayloads(1));
    cam.resetClients();
    ASSERT_TRUE(waitUntil([&] { return f.count == 1; }));
    send(*t, cam, numbered(2), &f);
    ASSERT_TRUE(cam.waitForPayloads(2));
    EXPECT_EQ(cam.acceptedCount(), 2);
}

TEST(ViscaTransport, TenThousandMixedCommandsArriveInCallOrder) {
    FakeCamera udp(CamKind::udp), sony(CamKind::sony), tcp(CamKind::tcp);
    FakeCamera* cams[] = {&udp, &sony, &tcp};
    auto t = makeTransport();
    constexpr int n = 10000;
    for (int i = 0; i < n; ++i) send(*t, *cams[i % 3], numbered(i));
    for (FakeCamera* c : cams) {
        SCOPED_TRACE(nameOf(c->kind()));
        const int expected = n / 3 + (c == &udp ? 1 : 0);
        ASSERT_TRUE(c->waitForPayloads(expected, 20000)) << c->payloads().size();
        const auto got = c->payloads();
        int order = c == &udp ? 0 : c == &sony ? 1 : 2;
        for (int j = 0; j < got.size(); ++j) {
            ASSERT_EQ(got[j], numbered(order + 3 * j)) << "at " << j;
        }
        EXPECT_EQ(c->senders().size(), 1);
        EXPECT_TRUE(c->violations().isEmpty());
    }
}

TEST(ViscaTransport, DescriptorsReturnToTheBaselineAfterRefusedEndpoints) {
    for (CameraProto proto : {CameraProto::tcp, CameraProto::udp}) {
        SCOPED_TRACE(proto.rawValue().toStdString());
        // One port held bound (never listening, never reading) on 127.0.0.1, so
        // that no one else can take it; the endpoints are that port on 200 other
        // loopback addresses, where nothing listens.
        const int hold = ::socket(AF_INET, (proto == CameraProto::tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
        sockaddr_in sin{};
        sin.sin_family = AF_INET;
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sin;
        ASSERT_EQ(::bind(hold, reinterpret_cast<sockaddr*>(&sin), sizeof sin), 0);
        ASSERT_EQ(::getsockname(hold, reinterpret_cast<sockaddr*>(&sin), &len), 0);
        const quint16 port = ntohs(sin.sin_port);

        auto t = makeTransport();
        t->sync();
        const int baseline = openDescriptors();
        Failures f;
        for (int i = 0; i < 200; ++i) {
            t->send(numbered(1), QStringLiteral("127.0.0.%1").arg(2 + i), port, proto, f.callback());
            // The system answers at most 1000 unreachable datagrams a second (bursts of 50).
            if (proto == CameraProto::udp && i % 25 == 24) spin(40);
        }
        EXPECT_TRUE(waitUntil([&] { return f.count == 200; }, 10000)) << f.count;
        EXPECT_TRUE(waitUntil([&] { return t->stats().open == 0; }));
        t->sync();
        // Notifiers are released on the transport's thread.
        waitUntil([&] { return openDescriptors() == baseline; }, 2000);
        EXPECT_EQ(openDescriptors(), baseline);
        ::close(hold);
    }
}

TEST(ViscaTransport, StopRightAfterMoveIsTheCamerasLastMessage) {
    // udp and sony through a host-name look-up, tcp during its handshake: the
    // connection is still connecting when both commands are handed over.
    for (CamKind k : kKinds) {
        for (const char* host : {"127.0.0.1", "localhost"}) {
            SCOPED_TRACE(std::string(nameOf(k)) + " " + host);
            FakeCamera cam(k);
            auto t = makeTransport();
            send(*t, cam, kMove, nullptr, host);
            send(*t, cam, kStop, nullptr, host);
            ASSERT_TRUE(cam.waitForPayloads(2));
            EXPECT_EQ(cam.payloads(), (QList<QByteArray>{kMove, kStop}));
        }
    }
}

TEST(ViscaTransport, AStopAfterTheConnectionFailedGoesOutOnANewOne) {
    for (CamKind k : {CamKind::udp, CamKind::sony}) {
        SCOPED_TRACE(nameOf(k));
        for (int round = 0; round < 20; ++round) {
            FakeCamera cam(k);
            cam.stop();
            auto t = makeTransport();
            Failures f;
            send(*t, cam, kMove, &f);
            t->sync();
            ASSERT_TRUE(cam.start());
            if (round % 2) spin(20);  // sometimes the refusal is noticed first, sometimes by the stop's own write
            send(*t, cam, kStop, &f);
            ASSERT_TRUE(cam.waitForPayloads(1));
            EXPECT_EQ(cam.payloads(), QList<QByteArray>{kStop});
            if (k == CamKind::sony) {
                EXPECT_EQ(sequences(cam), (QList<quint32>{0, 1}));
            }
            EXPECT_TRUE(cam.violations().isEmpty());
        }
    }
}

TEST(ViscaTransport, NoStopIsLostWhenTheCameraEndsTheStreamRightAfterAMove) {
    // The camera reads the move, then resets (or closes) within a few
    // milliseconds; the stop handed over right after the move is written
    // before the end is seen, and the camera drops it unread.
    FakeCamera cam(CamKind::tcp);
    auto t = makeTransport();
    int rounds = 0, lost = 0;
    for (bool reset : {true, false}) {
        for (int delayMs : {0, 1, 3}) {
            cam.endAfter(kMove, delayMs, reset);
            for (int i = 0; i < 4; ++i, ++rounds) {
                SCOPED_TRACE(testing::Message() << (reset ? "reset" : "close") << " after " << delayMs << " ms");
                cam.clear();
                send(*t, cam, kMove);
                if (i % 2) std::this_thread::sleep_for(1ms);
                send(*t, cam, kStop);
                // A lost stop never comes: the wait runs out (long enough for a busy machine).
                waitUntil([&] { return !cam.payloads().isEmpty() && cam.payloads().last() == kStop; }, 5000);
                spin(30);  // nothing more may change: the end noticed, a repeated stop delivered
                const auto got = cam.payloads();
                if (got.isEmpty() || got.last() != kStop) ++lost;
                // Never twice. A move may be lost: on a busy machine the end of
                // the round before may not yet be seen when it goes out, on the
                // connection the camera ended (only a stop is sent again).
                EXPECT_LE(got.count(kMove), 1);
            }
        }
    }
    EXPECT_EQ(lost, 0) << "of " << rounds;
}

TEST(ViscaTransport, AStopIsNotRepeatedOverALaterMoveOrMoreThanOnce) {
    FakeCamera cam(CamKind::tcp);
    auto t = makeTransport();
    // Stop, then a move of the same motion: the camera's last order is the
    // move, so no stop follows when the camera then resets.
    cam.endAfter(kMove, 1, true);
    send(*t, cam, kStop);
    send(*t, cam, kMove);
    ASSERT_TRUE(cam.waitForPayloads(2));
    spin(100);  // nothing more may come
    EXPECT_EQ(cam.payloads(), (QList<QByteArray>{kStop, kMove}));
    EXPECT_EQ(cam.acceptedCount(), 1);

    // A camera that resets after every stop gets it once more, not without end.
    cam.clear();
    cam.endAfter(kZoomStop, 0, true);
    send(*t, cam, kZoomStop);
    ASSERT_TRUE(cam.waitForPayloads(2));
    spin(150);  // nothing more may come
    EXPECT_EQ(cam.payloads(), (QList<QByteArray>{kZoomStop, kZoomStop}));
    EXPECT_EQ(cam.acceptedCount(), 3);
}

TEST(ViscaTransport, AStopWrittenLongBeforeTheEndIsNotRepeated) {
    FakeCamera cam(CamKind::tcp);
    auto t = std::make_unique<ViscaTransport>(ViscaTiming{5000ms, 50ms});
    send(*t, cam, kStop);
    ASSERT_TRUE(cam.waitForPayloads(1));
    spin(120);  // past the repeat window (50 ms, the test's own)
    cam.resetClients();
    ASSERT_TRUE(waitUntil([&] { return t->stats().open == 0; }));
    spin(100);  // nothing more may come
    EXPECT_EQ(cam.payloads(), QList<QByteArray>{kStop});
    EXPECT_EQ(cam.acceptedCount(), 1);
}

TEST(ViscaTransport, ShutDownClosesPendingConnectsAtOnce) {
    StalledListener stalled;
    ASSERT_TRUE(stalled.ok());
    QHostInfo::fromName(QStringLiteral("localhost"));  // the system's resolver set up before the count
    const int baseline = openDescriptors();
    auto f = std::make_unique<Failures>();
    {
        auto t = makeTransport(60000ms);
        t->send(kMove, "127.0.0.1", stalled.port(), CameraProto::tcp, f->callback());
        t->send(kMove, "localhost", stalled.port(), CameraProto::tcp, f->callback());
        t->sync();
        QElapsedTimer clock;
        clock.start();
        t.reset();
        EXPECT_LT(clock.elapsed(), 1000);
    }
    EXPECT_TRUE(waitUntil([&] { return openDescriptors() <= baseline; }, 2000))
        << openDescriptors() << " > " << baseline;
    EXPECT_EQ(f->count, 0);
}
