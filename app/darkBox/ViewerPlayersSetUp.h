#pragma once
// Puts the players into the media viewer's hooks: the native media player, the web-view video
// page and the PDF and web box. Run once at start-up, before the viewer shows anything.
namespace darkBox {
void installViewerPlayers();
}
