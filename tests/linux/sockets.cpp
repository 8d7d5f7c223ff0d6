/*
 * Exercises the socket layer over the loopback interface: address texts, the broadcast rule, the
 * fatal zero buffer, TCP server groups, connecting, accepting, sending, receiving and closing,
 * full tables, unresolvable hosts and datagrams. The calls under test do not block, so poll_for
 * repeats one until it gives a different answer or the hang limit passes. The Tcp fixture listens
 * on a free port, connects to it and accepts, so each of its cases starts with the client at entry
 * 0 and the accepted side at entry 1. The TCPIP object's state is read directly to check its
 * groups and send queues.
 */
#include "sockets.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "clock.h"
#include "host_test_util.h"
#include "test_support.h"

namespace {

// A port that nothing listens on right now.
INT_U16 free_port(int type = SOCK_STREAM) {
  // The port is left 0, so bind lets the kernel choose an unused one; getsockname reads which one
  // it chose, and closing the socket frees it for the test to bind.
  int fd = socket(AF_INET, type, 0);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// Polls until the call gives something other than `idle` (up to the hang
// limit; then `idle`).
INT_S32 poll_for(const std::function<INT_S32()>& call, INT_S32 idle = 0) {
  // r starts at idle, so a timeout returns idle; the lambda stores every answer, so the first
  // answer other than idle is what comes back.
  INT_S32 r = idle;
  zt::wait_for("an answer other than " + std::to_string(idle), [&] { return (r = call()) != idle; },
               zt::kHangLimitMs, 10);
  return r;
}

std::vector<uint8_t> bytes_of(INT_U32 address) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
  return {b[0], b[1], b[2], b[3]};
}

// Both an empty text and a null pointer resolve to 0, and the empty text gives an empty host
// address text.
TEST(Sockets, AddressTexts) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"1.2.3.4", {1, 2, 3, 4}},
      {"192.0.2.200", {192, 0, 2, 200}},
      {"255.255.255.255", {255, 255, 255, 255}},
      {"localhost", {127, 0, 0, 1}},
      {"", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bytes_of(resolve_address(c.text)), c.bytes);
  }
  EXPECT_EQ(resolve_address(nullptr), 0u);
  EXPECT_STREQ(format_ip_address(resolve_address("10.20.30.40")), "10.20.30.40");
  EXPECT_STREQ(get_host_address_text("localhost"), "127.0.0.1");
  EXPECT_STREQ(get_host_address_text(nullptr), "");
  EXPECT_STREQ(get_host_address_text(""), "");
  EXPECT_TRUE(is_address_resolvable("127.0.0.1"));
  EXPECT_FALSE(is_address_resolvable(""));
  // The buffer is zeroed and one byte is held back, so the name stays terminated even if
  // gethostname cuts it short; the test expects get_host_name to keep its first 99 characters.
  char name[256] = {0};
  gethostname(name, sizeof name - 1);
  EXPECT_EQ(std::string(get_host_name()), std::string(name).substr(0, 99));
}

TEST(Sockets, BroadcastDestinationRule) {
  // With no text or an empty text the destination is the all-ones broadcast address; any other
  // text is resolved like an address.
  EXPECT_EQ(datagram_destination(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(datagram_destination(""), 0xFFFFFFFFu);
  EXPECT_EQ(bytes_of(datagram_destination("127.0.0.1")), (std::vector<uint8_t>{127, 0, 0, 1}));
  EXPECT_EQ(bytes_of(datagram_destination("9.8.7.6")), (std::vector<uint8_t>{9, 8, 7, 6}));
}

TEST(Sockets, ZeroBufferIsFatal) {
  // The fatal path ends the process, so the constructor with a receive buffer of 0 runs in a
  // child; 255 is the status the child exits with, and the message box calls are searched for the
  // cause.
  zt::ChildResult r = zt::run_in_child([] { TCPIP tcpip(1, 1, 1, 0); });
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.out.find("Application was unable to continue"), std::string::npos) << r.out;
  std::string box;
  for (auto& call : zt::message_box_calls())
    for (auto& arg : call) box += arg + "\n";
  EXPECT_NE(box.find("Receive buffer ssize supplied to TCPIP::TCPIP() was invalid"),
            std::string::npos) << box;
}

class Tcp : public ::testing::Test {
 protected:
  void SetUp() override {
    // Accepting is polled because the connection may not be waiting yet; the from port it reports
    // is the listening port the connection came in on, not the client's own port.
    port = free_port();
    ASSERT_TRUE(open_server_group(&tcpip, port));
    client = connect_to(&tcpip, "127.0.0.1", port);
    ASSERT_EQ(client, 0);
    INT_S16 index = -1;
    INT_U16 from_port = 0;
    ASSERT_EQ(poll_for([&] { return INT_S32(accept_connection(&tcpip, &index, &from_port)); }), 1);
    server = index;
    EXPECT_EQ(from_port, port);
    EXPECT_EQ(server, 1);
  }
  // The first argument sets the number of connection entries, as the one-entry table in
  // FullTableAndRefusedConnections shows; the last is the receive buffer size.
  TCPIP tcpip{4, 1, 1, 64};
  INT_U16 port = 0;
  INT_S16 client = -1, server = -1;
};

TEST_F(Tcp, ServerGroupHasOneSocketPerInterface) {
  // The group opens one listening socket per IPv4 address of this host, so its socket count must
  // equal the interfaces counted here that carry an AF_INET address.
  struct ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  int interfaces = 0;
  for (struct ifaddrs* a = list; a; a = a->ifa_next)
    if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET) interfaces++;
  freeifaddrs(list);
  EXPECT_EQ(tcpip.state->server_groups[0].socket_count, interfaces);
  EXPECT_EQ(tcpip.state->server_groups[0].port, port);
}

TEST_F(Tcp, ExchangeWithoutBlocking) {
  INT_U8 buffer[64];
  // Nothing waiting: 0 at once.
  EXPECT_EQ(receive(&tcpip, server, buffer, sizeof buffer), 0);
  // frame_activity is reset first, so the check below shows that send_now itself sets it to 1.
  frame_activity = 0;
  EXPECT_EQ(send_now(&tcpip, client, "hello", 5), 5);
  EXPECT_EQ(frame_activity, 1);
  INT_S32 got = poll_for([&] { return receive(&tcpip, server, buffer, sizeof buffer); });
  ASSERT_EQ(got, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");

  EXPECT_EQ(send_all(&tcpip, server, reinterpret_cast<const INT_U8*>("reply"), 5), 5);
  ASSERT_EQ(poll_for([&] { return receive(&tcpip, client, buffer, sizeof buffer); }), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "reply");

  // The accepted side's peer is on the client's port, which the kernel picks, so only the address
  // prefix is checked; the client's peer is the listening port, and entry 3, never used, gives an
  // empty text.
  std::string peer = get_peer_address_text(&tcpip, server);
  EXPECT_EQ(peer.rfind("127.0.0.1:", 0), 0u) << peer;
  EXPECT_EQ(std::string(get_peer_address_text(&tcpip, client)), "127.0.0.1:" + std::to_string(port));
  EXPECT_STREQ(get_peer_address_text(&tcpip, 3), "");
}

TEST_F(Tcp, MessagesArriveWhole) {
  INT_U8 buffer[16];
  ASSERT_EQ(send_now(&tcpip, client, "012345", 6), 6);
  // The pause lets all six bytes arrive, so the 0 means a partial message is held back rather than
  // that nothing came.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(receive_message(&tcpip, server, buffer, 10), 0);
  ASSERT_EQ(send_now(&tcpip, client, "6789ab", 6), 6);
  // The six held bytes and four of the next six make the ten; "ab" stays behind for the next call.
  ASSERT_EQ(poll_for([&] { return receive_message(&tcpip, server, buffer, 10); }), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "0123456789");
  // The fill starts again at 0: the last two bytes make a new message.
  EXPECT_EQ(receive_message(&tcpip, server, buffer, 2), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "ab");
  // A length of 0 and an unused entry are both refused with -1.
  EXPECT_EQ(receive_message(&tcpip, server, buffer, 0), -1);
  EXPECT_EQ(receive_message(&tcpip, 3, buffer, 4), -1);
}

TEST_F(Tcp, QueuedDataIsFlushed) {
  // queue_send only appends to the entry's send buffer; the zero-length call adds nothing, so 3 +
  // 3 = 6 bytes wait until flush_send_queues sends them and empties it.
  queue_send(&tcpip, client, "abc", 3);
  queue_send(&tcpip, client, "def", 3);
  queue_send(&tcpip, client, "x", 0);
  EXPECT_EQ(tcpip.state->connections[client].send_length, 6u);
  flush_send_queues(&tcpip);
  EXPECT_EQ(tcpip.state->connections[client].send_length, 0u);
  INT_U8 buffer[16];
  ASSERT_EQ(poll_for([&] { return receive_message(&tcpip, server, buffer, 6); }), 6);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "abcdef");
}

TEST_F(Tcp, ClosedPeerIsNoticed) {
  // The closing side is marked closed at once; the other side learns of it only when a receive
  // sees the stream end, which answers -2 once and -1 after the entry is closed.
  close_connection(&tcpip, client);
  EXPECT_FALSE(is_connection_open(&tcpip, client));
  INT_U8 buffer[8];
  EXPECT_EQ(poll_for([&] { return receive(&tcpip, server, buffer, sizeof buffer); }), -2);
  EXPECT_FALSE(is_connection_open(&tcpip, server));
  EXPECT_EQ(receive(&tcpip, server, buffer, sizeof buffer), -1);
}

TEST_F(Tcp, SendingToAClosedPeerFailsWithoutASignal) {
  close_connection(&tcpip, server);
  // Idle is 1 because sends may still succeed, each answering 1, until the peer's reset arrives;
  // SIGPIPE's default action would end the test process, so reaching the checks shows none was
  // raised.
  INT_S32 r = poll_for([&] { return send_now(&tcpip, client, "x", 1); }, 1);
  EXPECT_EQ(r, -2);
  EXPECT_FALSE(is_connection_open(&tcpip, client));
}

TEST(Sockets, FullTableAndRefusedConnections) {
  INT_U16 port = free_port();
  TCPIP tcpip(1, 1, 1, 64);
  EXPECT_EQ(connect_to(&tcpip, "127.0.0.1", port), -1);  // nobody listens
  ASSERT_TRUE(open_server_group(&tcpip, port));
  EXPECT_FALSE(open_server_group(&tcpip, port));  // the one group is taken
  // Entry 0, the only one, goes to the client, so the next connect finds the table full.
  EXPECT_EQ(connect_to(&tcpip, "127.0.0.1", port), 0);
  EXPECT_EQ(connect_to(&tcpip, "127.0.0.1", port), -1);
  // No free entry for the accepted socket: it is closed, nothing reported.
  // The connection waits in the listen queue once connect_to has returned.
  INT_S16 index = 7;
  // index and from start at 7 so the checks show that a failed accept resets them to -1 and 0.
  INT_U16 from = 7;
  EXPECT_FALSE(accept_connection(&tcpip, &index, &from));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(from, 0);
  INT_U8 buffer[4];
  // The accepted socket was dropped, so the client at entry 0 sees its peer close.
  EXPECT_EQ(poll_for([&] { return receive(&tcpip, 0, buffer, sizeof buffer); }), -2);
  EXPECT_FALSE(is_connection_open(&tcpip, 0));
  close_server_groups(&tcpip, port);
  EXPECT_EQ(tcpip.state->server_groups[0].sockets, nullptr);
  // Entry 5 lies outside the one-entry table and -1 names no entry, so both sends fail with -1.
  EXPECT_EQ(send_now(&tcpip, 5, "x", 1), -1);
  EXPECT_EQ(send_all(&tcpip, -1, reinterpret_cast<const INT_U8*>("x"), 1), -1);
}

// An address that does not resolve must not read as 0.0.0.0, which Linux
// takes for this host: with a server listening here, nothing connects.
TEST(Sockets, UnresolvableHostDoesNotReachThisMachine) {
  INT_U16 port = free_port();
  TCPIP tcpip(1, 4, 1, 64);
  ASSERT_TRUE(open_server_group(&tcpip, port));
  for (const char* host : {"no-such-host..invalid", "", "0.0.0.0"}) {
    EXPECT_EQ(connect_to(&tcpip, host, port), -1) << host;
  }
  EXPECT_EQ(connect_to(&tcpip, nullptr, port), -1);
  INT_S16 index = 7;
  // Nothing reached the listener, so there is nothing to accept; a null from-port pointer is
  // allowed.
  EXPECT_FALSE(accept_connection(&tcpip, &index, nullptr));
  EXPECT_EQ(connect_to(&tcpip, "127.0.0.1", port), 0);  // the server does listen
  close_server_groups(&tcpip, port);
}

TEST(Sockets, DatagramOnLoopback) {
  // The test runs only where the hosts file lists this host's name, so its lookup stays on this
  // machine.
  if (!ht::host_name_in_hosts_file()) GTEST_SKIP() << "the host name would be looked up outside";
  INT_U16 port = free_port(SOCK_DGRAM);
  TCPIP tcpip(1, 1, 1, 256);
  ASSERT_TRUE(open_datagram_group(&tcpip, port));
  // Only to this host's loopback address.
  send_datagram(&tcpip, port, "ping", 4, "127.0.0.1", port);
  INT_U8 buffer[16];
  char* from = nullptr;
  INT_U16 from_port = 0, group_port = 0;
  INT_S32 got = poll_for([&] {
    return receive_datagram(&tcpip, buffer, sizeof buffer, &from, &from_port, &group_port);
  });
  // The datagram left from the group's own socket, so the sender's port and the receiving group's
  // port both equal port.
  ASSERT_EQ(got, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "ping");
  EXPECT_STREQ(from, "127.0.0.1");
  EXPECT_EQ(from_port, port);
  EXPECT_EQ(group_port, port);
  // Only one datagram was sent, so the second receive finds nothing and answers 0.
  EXPECT_EQ(receive_datagram(&tcpip, buffer, sizeof buffer, &from, &from_port, &group_port), 0);
  close_datagram_groups(&tcpip, 0);
  EXPECT_EQ(tcpip.state->datagram_groups[0].sockets, nullptr);
}

}  // namespace
