#pragma once

#include <netinet/in.h>
#include <sys/time.h>

#include <cstdint>
#include <string>

// The server's small set of socket functions over POSIX sockets. Sockets are descriptors.
// Waits use poll, so descriptors above 1023 work as well.

int SockStartup();  // nothing to start on this system: 0
int SockCleanup();  // 0
// "a.b.c.d:port" or "a.b.c.d" (port 0); the port is stored in network order. 0 or -1.
int SockParseAddress(std::uint8_t Address[4], std::uint16_t& Port, const std::string& Text);
std::string SockFormatIP(std::string& Text, const std::uint8_t Address[4]);
std::string SockFormatPort(std::string& Text, std::uint16_t NetworkPort);
std::string SockFormatAddress(std::string& Text, const std::uint8_t Address[4],
                              std::uint16_t NetworkPort);
void SockMakeAddress(sockaddr_in& SocketAddress, const std::uint8_t Address[4],
                     std::uint16_t NetworkPort);
std::uint16_t SockHostToNetShort(std::uint16_t Value);
std::uint16_t SockNetToHostShort(std::uint16_t Value);
// The record for Ms; none (a wait without limit) for 0xFFFFFFFF.
timeval* SockMsToTimeval(timeval& Record, std::uint32_t Ms);
int SockSetBlocking(int Socket, bool Blocking);
bool SockWaitReadable(int Socket, std::uint32_t Ms);
bool SockWaitWritable(int Socket, std::uint32_t Ms);
// True when the peer has closed: the socket is readable at once and has nothing to read.
bool SockPeerClosed(int Socket);
// Receives until Size bytes came, the time-out passed or the peer closed: the bytes received,
// or a negative result when nothing came and the socket failed.
int SockRecvTimeout(int Socket, void* Buffer, int Size, int Flags, std::uint32_t Ms);
// Sends with a time-out per step: the bytes sent, or a negative result when nothing was sent.
int SockSendTimeout(int Socket, const void* Data, int Size, int Flags, std::uint32_t Ms);
