#pragma once
// A PTZ camera as the rest of the program sees it. For now this holds the
// camera's transport; the camera record itself joins it with the PTZ store.

#include <QString>
#include <optional>

struct PTZCamera {
    // The transport of one camera. Its raw value is its text ("udp", "tcp",
    // "sony"); `port()` is the transport's default VISCA port.
    class Proto {
    public:
        enum Value { udp, tcp, sony };

        constexpr Proto(Value v = udp) : v_(v) {}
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

        static std::optional<Proto> fromRaw(const QString& raw) {
            if (raw == QLatin1String("udp")) return Proto(udp);
            if (raw == QLatin1String("tcp")) return Proto(tcp);
            if (raw == QLatin1String("sony")) return Proto(sony);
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
};
