// Client slots: intake of datagrams, connection and disconnection of clients.
#pragma once

void SV_ReceivePackets();
void SV_DisconnectAllClients();
void SV_ReconnectAllClients();
