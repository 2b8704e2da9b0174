/*
 * Default steps that do nothing, report 0 and leave restored as it was.
 */
#include "system/restorable.h"

namespace zlt::system {

Restorable::~Restorable() {}
int Restorable::clear() { return 0; }
int Restorable::restore_data() { return 0; }
int Restorable::restore_device() { return 0; }

}  // namespace zlt::system
