// NXIPAddress: an IPv4 or IPv6 address read from text, for the proxy rules' address and subnet
// entries and the proxy script's host functions. An IPv4 address written as IPv6
// ("::ffff:10.1.2.3") reads as the IPv4 address.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

class NXIPAddress {
public:
    // Only complete addresses: "10.1.2.3", "::1", "fe80::1" (brackets and a zone are not read).
    static std::optional<NXIPAddress> fromString(const QString& text);
    // "10.0.0.0/8", "10.0.0.0/255.0.0.0", "fd00::/8": the network and its prefix length.
    static std::optional<std::pair<NXIPAddress, int>> subnetFromString(const QString& text);

    bool isIPv4() const { return ipv4_; }
    bool isLoopback() const;
    // Both of one family and equal in their first `prefix` bits.
    bool isInSubnet(const NXIPAddress& network, int prefix) const;
    QString toString() const;

    bool operator==(const NXIPAddress& other) const = default;

private:
    bool ipv4_ = false;
    std::array<uint8_t, 16> bytes_ {}; // an IPv4 address in the first four
};
