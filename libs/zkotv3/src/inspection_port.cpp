/*
 * Runs a small TCP broadcast service on Boost.Asio: TCPServer accepts inspectors and hands them
 * lines, TCPConnection queues and writes those lines. Broadcast puts one shared line on each
 * connection's queue, and a chain of WriteNext and HandleWrite on that connection's strand empties
 * it, while a pending read notices a closed peer. Server and connection each have a mutex; the
 * server's is taken first and the connection's inside it, so nothing here may nest them the other
 * way. Handlers hold a shared pointer to their object, which keeps it alive until they have run.
 */
#include "libs/zkotv3/src/inspection_port.h"

#include <chrono>

#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include "libs/zkotv3/src/messages.h"
#include "libs/zkotv3/src/utils.h"

namespace zkotv3 {

using Tcp = boost::asio::ip::tcp;

// Connection.

std::shared_ptr<TCPConnection> TCPConnection::Create(boost::asio::io_context& io,
                                                     const std::shared_ptr<TCPServer>& server) {
  return std::make_shared<TCPConnection>(PrivateTag{}, io, server);
}

// The socket is built on the strand, so strand_ has to stay declared before socket_. The server is
// held weakly because its list owns the connections; a shared pointer back would form a cycle.
TCPConnection::TCPConnection(PrivateTag, boost::asio::io_context& io, const std::shared_ptr<TCPServer>& server)
    : strand_(boost::asio::make_strand(io)), socket_(strand_), server_(server) {}

TCPConnection::~TCPConnection() = default;

void TCPConnection::Start() {
  auto self = shared_from_this();
  boost::asio::post(strand_, [self] { self->ReadNext(); });
}

bool TCPConnection::Send(const std::shared_ptr<const std::string>& text) {
  std::lock_guard<std::mutex> lock(lock_);
  if (closed_) return false;
  auto self = shared_from_this();
  // Reaching the cap exactly is still allowed: with 1048000 bytes queued, a line of 576 bytes fits
  // and one of 577 drops the connection.
  if (queuedBytes_ + text->size() > kQueueByteCap) {
    // An inspector that stops reading would make the lines pile up without end.
    closed_ = true;
    queue_.clear();
    queuedBytes_ = 0;
    // The close is posted, not called: Broadcast holds the server's lock here, and CloseOnStrand
    // ends in Remove, which takes that same lock.
    boost::asio::post(strand_, [self] { self->CloseOnStrand(); });
    return false;
  }
  queue_.push_back(text);
  queuedBytes_ += text->size();
  // Only the Send that finds the writer idle starts one. The flag stays set until WriteNext finds
  // nothing to do, so two async_write calls never overlap on the socket.
  if (!writing_) {
    writing_ = true;
    boost::asio::post(strand_, [self] { self->WriteNext(); });
  }
  return true;
}

void TCPConnection::WriteNext() {
  std::shared_ptr<const std::string> text;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (closed_ || queue_.empty()) {
      writing_ = false;
      return;
    }
    // The line stays at the front until HandleWrite removes it, so the bytes in flight still count
    // towards the cap.
    text = queue_.front();
  }
  auto self = shared_from_this();
  // The lambda keeps the line alive until the write completes.
  boost::asio::async_write(socket_, boost::asio::buffer(*text),
                           [self, text](const boost::system::error_code& error, size_t) { self->HandleWrite(error); });
}

void TCPConnection::HandleWrite(const boost::system::error_code& error) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    // A close during the write has already emptied the queue and zeroed the count, so there is
    // nothing to subtract then.
    if (!closed_ && !error && !queue_.empty()) {
      queuedBytes_ -= queue_.front()->size();
      queue_.pop_front();
    }
  }
  if (error) {
    CloseOnStrand();
    return;
  }
  WriteNext();
}

void TCPConnection::ReadNext() {
  auto self = shared_from_this();
  socket_.async_read_some(boost::asio::buffer(discard_),
                          [self](const boost::system::error_code& error, size_t) { self->HandleRead(error); });
}

void TCPConnection::HandleRead(const boost::system::error_code& error) {
  // What the inspector sends means nothing; the read only tells that the peer is gone.
  if (error) {
    CloseOnStrand();
    return;
  }
  ReadNext();
}

void TCPConnection::Drop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    closed_ = true;
    queue_.clear();
    queuedBytes_ = 0;
  }
  auto self = shared_from_this();
  boost::asio::post(strand_, [self] { self->CloseOnStrand(); });
}

void TCPConnection::CloseOnStrand() {
  bool wasOpen = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    closed_ = true;
    queue_.clear();
    queuedBytes_ = 0;
    // The open socket marks the first close. A failed read and a failed write can both arrive
    // here, and the second one stops at the check below.
    wasOpen = socket_.is_open();
  }
  if (!wasOpen) return;
  boost::system::error_code ignored;
  socket_.shutdown(Tcp::socket::shutdown_both, ignored);
  socket_.close(ignored);
  if (const std::shared_ptr<TCPServer> server = server_.lock()) server->Remove(this);
}

void TCPConnection::CloseNow() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    closed_ = true;
    queue_.clear();
    queuedBytes_ = 0;
  }
  boost::system::error_code ignored;
  socket_.close(ignored);
}

bool TCPConnection::IsOpen() const {
  std::lock_guard<std::mutex> lock(lock_);
  return !closed_;
}

size_t TCPConnection::GetQueuedBytes() const {
  std::lock_guard<std::mutex> lock(lock_);
  return queuedBytes_;
}

// Server.

TCPServer::TCPServer(PrivateTag, boost::asio::io_context& io)
    : io_(io), strand_(boost::asio::make_strand(io)), acceptor_(strand_), pause_(strand_) {}

TCPServer::~TCPServer() = default;

std::shared_ptr<TCPServer> TCPServer::Open(boost::asio::io_context& io, const std::string& address, uint16_t port,
                                           std::string& error) {
  boost::system::error_code code;
  const boost::asio::ip::address listenAddress = boost::asio::ip::make_address(address, code);
  if (code) {
    error = "not an IP address: " + address;
    return nullptr;
  }
  auto server = std::make_shared<TCPServer>(PrivateTag{}, io);
  const Tcp::endpoint endpoint(listenAddress, port);
  Tcp::acceptor& acceptor = server->acceptor_;
  acceptor.open(endpoint.protocol(), code);
  // Each step runs only if the one before succeeded, so code keeps the first failure for the
  // message at the end.
  if (!code) acceptor.set_option(Tcp::acceptor::reuse_address(true), code);
  if (!code) acceptor.bind(endpoint, code);
  if (!code) acceptor.listen(boost::asio::socket_base::max_listen_connections, code);
  Tcp::endpoint bound;
  // Asks the system for the bound endpoint, since a requested port 0 becomes a real port only
  // after bind.
  if (!code) bound = acceptor.local_endpoint(code);
  if (!code) {
    server->port_ = bound.port();
    server->address_ = bound.address().to_string();
  }
  if (code) {
    error = code.message();
    return nullptr;
  }
  // Accepting starts here and not in the constructor, because shared_from_this needs a shared
  // pointer that already owns the server.
  server->StartAccept();
  return server;
}

void TCPServer::StartAccept() {
  auto self = shared_from_this();
  TCPConnectionPtr connection = TCPConnection::Create(io_, self);
  acceptor_.async_accept(connection->Socket(), [self, connection](const boost::system::error_code& error) {
    self->HandleAccept(connection, error);
  });
}

void TCPServer::HandleAccept(const TCPConnectionPtr& connection, const boost::system::error_code& error) {
  if (error == boost::asio::error::operation_aborted) return;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // An accept may have completed just before CloseNow with its handler still waiting; this keeps
    // such a connection out of the list.
    if (closed_) return;
  }
  auto self = shared_from_this();
  if (error) {
    // Running out of descriptors or a peer that reset before the accept passes: try again later.
    Log(std::string(msg::kNetworkInspectionAccept) + error.message());
    pause_.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(kAcceptPauseSeconds)));
    pause_.async_wait([self](const boost::system::error_code& waitError) {
      if (!waitError) self->StartAccept();
    });
    return;
  }
  bool full = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // With 7 inspectors the new one becomes the eighth; with 8 it is dropped without entering the
    // list, and accepting goes on.
    full = connections_.size() >= kInspectorLimit;
    if (!full) connections_.push_back(connection);
  }
  if (full) {
    Log(std::string(msg::kNetworkInspectionFull) + Utils::toString(static_cast<unsigned>(kInspectorLimit)));
    connection->Drop();
  } else {
    connection->Start();
  }
  StartAccept();
}

void TCPServer::Broadcast(const std::string& text) {
  // One copy for every inspector; the lock keeps the same order on every connection.
  const auto line = std::make_shared<const std::string>(text);
  std::lock_guard<std::mutex> lock(lock_);
  for (const TCPConnectionPtr& connection : connections_) connection->Send(line);
}

void TCPServer::Remove(const TCPConnection* connection) {
  std::lock_guard<std::mutex> lock(lock_);
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->get() == connection) {
      connections_.erase(it);
      return;
    }
  }
}

void TCPServer::CloseNow() {
  std::deque<TCPConnectionPtr> connections;
  {
    std::lock_guard<std::mutex> lock(lock_);
    closed_ = true;
    // Swapping empties the shared list under the lock, so the connections can be closed after it
    // is released.
    connections.swap(connections_);
  }
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  pause_.cancel();
  for (const TCPConnectionPtr& connection : connections) connection->CloseNow();
}

size_t TCPServer::GetConnectionCount() const {
  std::lock_guard<std::mutex> lock(lock_);
  return connections_.size();
}

}  // namespace zkotv3
