/*
 * Parses IPv4 and IPv6 text into one 16-byte buffer plus a family flag, then answers loopback and
 * subnet questions by comparing those bytes. An IPv4 address, also one written in IPv6 form, fills
 * the first four bytes and leaves the rest zero, so the defaulted equality works for both
 * families. subnetFromString() uses fromString() for the network and for a dotted netmask, and
 * yields the pair that isInSubnet() takes.
 */
#include "httpclient/NXIPAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <cstring>

std::optional<NXIPAddress> NXIPAddress::fromString(const QString& text)
{
    const QByteArray latin = text.trimmed().toLatin1();
    NXIPAddress address;
    if (inet_pton(AF_INET, latin.constData(), address.bytes_.data()) == 1) {
        address.ipv4_ = true;
        return address;
    }
    if (inet_pton(AF_INET6, latin.constData(), address.bytes_.data()) != 1)
        return std::nullopt;
    static constexpr uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(address.bytes_.data(), mapped, sizeof mapped) == 0) {
        std::memmove(address.bytes_.data(), address.bytes_.data() + 12, 4);
        std::fill(address.bytes_.begin() + 4, address.bytes_.end(), 0);
        address.ipv4_ = true;
    }
    return address;
}

std::optional<std::pair<NXIPAddress, int>> NXIPAddress::subnetFromString(const QString& text)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const std::optional<NXIPAddress> network = fromString(text.left(slash));
    if (!network)
        return std::nullopt;
    const QString length = text.mid(slash + 1).trimmed();
    const int bits = network->ipv4_ ? 32 : 128;
    bool ok = false;
    int prefix = length.toInt(&ok);
    if (!ok) {
        // A netmask: ones, then zeros.
        const std::optional<NXIPAddress> mask = fromString(length);
        if (!mask || !mask->ipv4_ || !network->ipv4_)
            return std::nullopt;
        const uint32_t value = (uint32_t(mask->bytes_[0]) << 24) | (uint32_t(mask->bytes_[1]) << 16)
                               | (uint32_t(mask->bytes_[2]) << 8) | uint32_t(mask->bytes_[3]);
        const uint32_t inverted = ~value;
        if ((inverted & (inverted + 1)) != 0)
            return std::nullopt;
        prefix = 32 - std::popcount(inverted);
    } else if (length.startsWith(u'+') || length.startsWith(u'-')) {
        // toInt() accepts a sign, so "+8" would otherwise pass as 8.
        return std::nullopt;
    }
    if (prefix < 0 || prefix > bits)
        return std::nullopt;
    return std::make_pair(*network, prefix);
}

bool NXIPAddress::isLoopback() const
{
    if (ipv4_)
        return bytes_[0] == 127;
    static constexpr std::array<uint8_t, 16> loopback {0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 1};
    return bytes_ == loopback;
}

bool NXIPAddress::isInSubnet(const NXIPAddress& network, int prefix) const
{
    if (ipv4_ != network.ipv4_ || prefix < 0 || prefix > (ipv4_ ? 32 : 128))
        return false;
    const int whole = prefix / 8;
    if (std::memcmp(bytes_.data(), network.bytes_.data(), size_t(whole)) != 0)
        return false;
    const int rest = prefix % 8;
    // Returning here also keeps a full prefix from indexing past the end: 128 / 8 is 16.
    if (rest == 0)
        return true;
    const uint8_t mask = uint8_t(0xff << (8 - rest));
    return (bytes_[size_t(whole)] & mask) == (network.bytes_[size_t(whole)] & mask);
}

QString NXIPAddress::toString() const
{
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(ipv4_ ? AF_INET : AF_INET6, bytes_.data(), text, sizeof text);
    return QString::fromLatin1(text);
}
