#pragma once
// Korvel's message boxes in the desktop's look: the icon theme's picture for
// the kind of box, or, where the theme has none, no picture and no room
// kept for one; the buttons carry their words only.

class QMessageBox;

namespace korvel {

enum class MessageKind { Information, Warning, Question };

void GiveMessageBoxItsLook(QMessageBox& box, MessageKind kind);

} // namespace korvel
