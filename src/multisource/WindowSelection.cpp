/*
 * Stores the chosen window and emits changed() only on a difference.
 */
#include "multisource/WindowSelection.h"

void WindowSelection::set(int w) {
    const int chosen = chosen_, before = value();
    chosen_ = w;
    if (chosen_ != chosen || value() != before) emit changed();
}
