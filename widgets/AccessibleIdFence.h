#ifndef ACCESSIBLEIDFENCE_H
#define ACCESSIBLEIDFENCE_H

class QObject;

// Qt hands a new accessible the id of the one made just before it when that
// one has gone in between, and a screen reader that knew the old one keeps
// what it learnt of it under that id (which interfaces it offers: a new
// text box would read as having no text). A fence takes that id for as long
// as its owner lives, so that whatever is made next gets an id never handed
// out before. The fence itself is in no tree: nothing ever asks about it.
namespace AccessibleIdFence {

// Raises a fence that goes with the owner (a screen reader may come later:
// the fence is raised whether one listens now or not).
void raise(QObject *owner);

} // namespace AccessibleIdFence

#endif // ACCESSIBLEIDFENCE_H
