#pragma once
// One client connection of the socket protocol: the open message, then requests, each
// answered once and in order, until the client closes or the settop is unplugged.
//   open 'O' u8 n, name            -> u8 0 opened (else refused and closed)
//   'Q' u32 code, u32 n, n bytes   -> u8 ok, u32 count              (device)
//   'G' u32 code, u32 n            -> u8 ok, u32 c, c bytes          (device)
//   'W' u32 n, n bytes             -> u8 ok, u32 written             ("PIPE01", "PIPE03")
//   'R' u32 max, u32 time-out ms   -> u8 status, u32 c, c bytes      ("PIPE00", "PIPE02")
//   'Z'                            -> u8 ok                          (pipes)
// Integers are little-endian. A request that does not fit its handle fails and changes
// nothing; an unknown operation byte ends the connection, since nothing after it can be
// framed. Payloads and reads are capped at wire::MAX_TRANSFER_BYTES: a larger write is read
// past and refused, a larger read fails without anything being set aside for it. A client
// that stays silent for the idle limit (set on the socket by the server) is closed.

#include "settop/RequestDispatcher.h"
#include "settop/SocketReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace revazavu::sim {

class Connection {
public:
    Connection(int fd, uint64_t id, RequestDispatcher& dispatcher, bool verbose);
    // Serves until the connection ends; the caller closes the descriptor afterwards. Running
    // out of memory ends this connection only.
    void run();

private:
    bool open();
    bool serveOne(uint8_t op);
    bool controlOut();
    bool controlIn();
    bool write();
    bool read();
    bool reset();
    bool replyStatus(uint8_t status, uint32_t count, const std::vector<uint8_t>* bytes = nullptr);
    bool peerGone() const;
    void log(const std::string& request, const std::string& outcome) const;

    int m_fd;
    uint64_t m_id;
    ClientId m_client; // the process at the other end, when the socket tells
    RequestDispatcher& m_dispatcher;
    bool m_verbose;
    SocketReader m_reader;
    HandleKind m_handle = HandleKind::Device;
    std::vector<uint8_t> m_reply; // reused for every reply
    bool m_stop = false;          // the cable was pulled while serving a request
};

} // namespace revazavu::sim
