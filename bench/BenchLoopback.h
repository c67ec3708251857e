// A client socket connected to a loopback port with Nagle's delay off, for the network benchmarks.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>

// `typeFlags` are added to SOCK_STREAM (SOCK_NONBLOCK, say); the connect's result is not checked.
inline int connectLoopbackNoDelay(uint16_t port, int typeFlags = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | typeFlags, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}
