#pragma once
// The transport of one PTZ camera. Its raw value is its text ("udp", "tcp",
// "sony"); `port()` is the transport's default VISCA port. The switcher's
// camera table and the camera store both speak of it.

#include <QString>
#include <optional>

class CameraProto {
public:
    enum Value { udp, tcp, sony };

    constexpr CameraProto(Value v = udp) : v_(v) {}
    constexpr operator Value() const { return v_; }

    QString rawValue() const {
        switch (v_) {
            case udp:
                return QStringLiteral("udp");
            case tcp:
                return QStringLiteral("tcp");
            case sony:
                return QStringLiteral("sony");
        }
        return QStringLiteral("udp");
    }

    static std::optional<CameraProto> fromRaw(const QString& raw) {
        if (raw == QLatin1String("udp")) return CameraProto(udp);
        if (raw == QLatin1String("tcp")) return CameraProto(tcp);
        if (raw == QLatin1String("sony")) return CameraProto(sony);
        return std::nullopt;
    }

    // Declaration order.
    static constexpr Value all[] = {udp, tcp, sony};

    constexpr int port() const {
        switch (v_) {
            case udp:
                return 1259;
            case tcp:
                return 5678;
            case sony:
                return 52381;
        }
        return 1259;
    }

private:
    Value v_;
};
