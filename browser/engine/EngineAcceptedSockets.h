#pragma once

#include <cstdint>

// The connections that the resource server accepted, found among the
// process's open files: sockets whose own address is 127.0.0.1:port and
// that do not listen. The HTTP library gives no hold on them, and a
// connection that sent half a request head (or nothing yet) keeps its
// thread reading until the read timeout; shutting them down ends those reads
// at once, so the server stops promptly.
class EngineAcceptedSockets
{
public:
    // Shuts down both directions of each such connection (the library's
    // thread then closes it); returns how many there were.
    static int shutDownAll(std::uint16_t port);
};
