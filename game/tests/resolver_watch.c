// A preloaded library for the run-path checks that shows whether a run reaches outside the
// machine: every host-name look-up (getaddrinfo, gethostbyname and their variants) of a name that
// is not a numeric address or "localhost", and every connect() to an address outside loopback, is
// written to standard error as one "resolver watch:" line and refused, so that nothing is ever
// resolved or sent. Everything else goes to the C library.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

static void Report(const char* what, const char* name) {
  char line[512];
  const int length = snprintf(line, sizeof(line), "resolver watch: %s(%s) refused\n", what, name != NULL ? name : "");
  if (length > 0) {
    const ssize_t written = write(STDERR_FILENO, line, (size_t)length < sizeof(line) ? (size_t)length : sizeof(line) - 1);
    (void)written;
  }
}

// Names that need no resolver: numeric IPv4 or IPv6 addresses and the loopback name.
static int IsLocalName(const char* name) {
  if (name == NULL) return 1;
  unsigned char address[sizeof(struct in6_addr)];
  if (inet_pton(AF_INET, name, address) == 1 || inet_pton(AF_INET6, name, address) == 1) return 1;
  return strcasecmp(name, "localhost") == 0;
}

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result) {
  if (!IsLocalName(node)) {
    Report("getaddrinfo", node);
    return EAI_FAIL;
  }
  int (*real)(const char*, const char*, const struct addrinfo*, struct addrinfo**) =
      (int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**))dlsym(RTLD_NEXT, "getaddrinfo");
  return real != NULL ? real(node, service, hints, result) : EAI_FAIL;
}

struct hostent* gethostbyname(const char* name) {
  Report("gethostbyname", name);
  h_errno = HOST_NOT_FOUND;
  return NULL;
}

struct hostent* gethostbyname2(const char* name, int family) {
  (void)family;
  Report("gethostbyname2", name);
  h_errno = HOST_NOT_FOUND;
  return NULL;
}

int gethostbyname_r(const char* name, struct hostent* entry, char* buffer, size_t length, struct hostent** result,
                    int* error) {
  (void)entry;
  (void)buffer;
  (void)length;
  Report("gethostbyname_r", name);
  *result = NULL;
  *error = HOST_NOT_FOUND;
  return ENOENT;
}

int gethostbyname2_r(const char* name, int family, struct hostent* entry, char* buffer, size_t length,
                     struct hostent** result, int* error) {
  (void)family;
  (void)entry;
  (void)buffer;
  (void)length;
  Report("gethostbyname2_r", name);
  *result = NULL;
  *error = HOST_NOT_FOUND;
  return ENOENT;
}

// Loopback addresses, and every family that is not an internet one (local sockets).
static int IsLoopback(const struct sockaddr* address) {
  if (address == NULL) return 1;
  if (address->sa_family == AF_INET) {
    const struct sockaddr_in* in = (const struct sockaddr_in*)address;
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (address->sa_family == AF_INET6) {
    const struct sockaddr_in6* in6 = (const struct sockaddr_in6*)address;
    if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return 1;
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) return in6->sin6_addr.s6_addr[12] == 127;
    return 0;
  }
  return 1;
}

int connect(int socket, const struct sockaddr* address, socklen_t length) {
  if (!IsLoopback(address)) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET) {
      inet_ntop(AF_INET, &((const struct sockaddr_in*)address)->sin_addr, text, sizeof(text));
    } else {
      inet_ntop(AF_INET6, &((const struct sockaddr_in6*)address)->sin6_addr, text, sizeof(text));
    }
    Report("connect", text);
    errno = ENETUNREACH;
    return -1;
  }
  int (*real)(int, const struct sockaddr*, socklen_t) =
      (int (*)(int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "connect");
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return real(socket, address, length);
}

ssize_t sendto(int socket, const void* data, size_t length, int flags, const struct sockaddr* address,
               socklen_t addressLength) {
  if (address != NULL && !IsLoopback(address)) {
    Report("sendto", address->sa_family == AF_INET6 ? "an IPv6 address" : "an IPv4 address");
    errno = ENETUNREACH;
    return -1;
  }
  ssize_t (*real)(int, const void*, size_t, int, const struct sockaddr*, socklen_t) =
      (ssize_t (*)(int, const void*, size_t, int, const struct sockaddr*, socklen_t))dlsym(RTLD_NEXT, "sendto");
  if (real == NULL) {
    errno = ENOSYS;
    return -1;
  }
  return real(socket, data, length, flags, address, addressLength);
}
