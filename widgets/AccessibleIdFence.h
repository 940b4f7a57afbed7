#ifndef ACCESSIBLEIDFENCE_H
#define ACCESSIBLEIDFENCE_H

// Qt hands a new accessible the id of the one made just before it when that
// one has gone in between, and a screen reader that knew the old one keeps
// what it learnt of it under that id (which interfaces it offers: a new
// text box would read as having no text). The fence is an accessible of
// nothing, in no tree, that takes such an id so that no one else does.
namespace AccessibleIdFence {

// Moves the fence onto the last id handed out if that one is free again
// (else onto a new one): whatever is made next gets an id never handed out
// before. To be called after letting accessibles go, or before making one
// that must read as new. One fence for the program, moved each time.
void renew();

} // namespace AccessibleIdFence

#endif // ACCESSIBLEIDFENCE_H
