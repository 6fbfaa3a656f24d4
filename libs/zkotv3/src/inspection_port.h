#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

namespace zkotv3 {

class TCPServer;

// One QA inspector on the inspection port: sends the lines it is given in order, one write in
// flight, and drops itself when its peer goes away or lets more than kQueueByteCap bytes pile up.
// What the inspector sends is read and thrown away, only so that a closed peer is noticed. Every
// socket operation runs on the connection's strand; Send may be called from any thread.
class TCPConnection : public std::enable_shared_from_this<TCPConnection> {
 public:
  static constexpr size_t kQueueByteCap = 1u << 20;

  static std::shared_ptr<TCPConnection> Create(boost::asio::io_context& io, const std::shared_ptr<TCPServer>& server);
  ~TCPConnection();
  TCPConnection(const TCPConnection&) = delete;
  TCPConnection& operator=(const TCPConnection&) = delete;

  // The socket, for the accept.
  boost::asio::ip::tcp::socket& Socket() { return socket_; }
  // Starts reading (and discarding) what the peer sends.
  void Start();
  // Queues a line; false when the connection is closed or has just been dropped for its backlog.
  bool Send(const std::shared_ptr<const std::string>& text);
  // Closes the socket on its strand and leaves the server.
  void Drop();
  // Closes the socket at once; only while no worker runs the service (teardown).
  void CloseNow();
  bool IsOpen() const;
  size_t GetQueuedBytes() const;

 private:
  struct PrivateTag {};

 public:
  TCPConnection(PrivateTag, boost::asio::io_context& io, const std::shared_ptr<TCPServer>& server);

 private:
  void WriteNext();
  void HandleWrite(const boost::system::error_code& error);
  void ReadNext();
  void HandleRead(const boost::system::error_code& error);
  void CloseOnStrand();

  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  boost::asio::ip::tcp::socket socket_;
  std::weak_ptr<TCPServer> server_;
  mutable std::mutex lock_;
  std::deque<std::shared_ptr<const std::string>> queue_;
  size_t queuedBytes_ = 0;
  bool writing_ = false;
  bool closed_ = false;
  std::array<char, 512> discard_{};
};

using TCPConnectionPtr = std::shared_ptr<TCPConnection>;

// The QA inspection port: listens on one address and port, accepts up to kInspectorLimit
// inspectors and hands every broadcast line to each of them in the same order. An accept error
// pauses accepting for a second; it never ends it.
class TCPServer : public std::enable_shared_from_this<TCPServer> {
 public:
  static constexpr size_t kInspectorLimit = 8;
  static constexpr double kAcceptPauseSeconds = 1;

  // The server listening on address:port (port 0: one the system picks), accepting; null with
  // the reason in error when the address is not an IP address or the port cannot be opened.
  static std::shared_ptr<TCPServer> Open(boost::asio::io_context& io, const std::string& address, uint16_t port,
                                         std::string& error);
  ~TCPServer();
  TCPServer(const TCPServer&) = delete;
  TCPServer& operator=(const TCPServer&) = delete;

  // Starts the next asynchronous accept.
  void StartAccept();
  // Queues the text on every connection, in acceptance order; never blocks on the network.
  void Broadcast(const std::string& text);
  // Stops accepting and closes every connection; only while no worker runs the service.
  void CloseNow();
  uint16_t GetPort() const { return port_; }
  const std::string& GetAddress() const { return address_; }
  size_t GetConnectionCount() const;

 private:
  friend class TCPConnection;
  struct PrivateTag {};

 public:
  TCPServer(PrivateTag, boost::asio::io_context& io);

 private:
  void HandleAccept(const TCPConnectionPtr& connection, const boost::system::error_code& error);
  void Remove(const TCPConnection* connection);

  boost::asio::io_context& io_;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer pause_;
  uint16_t port_ = 0;
  std::string address_;
  mutable std::mutex lock_;
  std::deque<TCPConnectionPtr> connections_;
  bool closed_ = false;
};

using TCPServerPtr = std::shared_ptr<TCPServer>;

}  // namespace zkotv3
