// The UDP transport: the server's socket, the wait for datagrams and network start-up.
#pragma once

void SV_InitNetwork();
// Waits up to the given milliseconds for a datagram; true when one is waiting.
bool NET_WaitForPacket(unsigned milliseconds);
void NET_CloseSocket();
