/*
 * Defaults that do no work and return 0 for it.
 */
#include "renderer/texture_loader_base.h"

namespace zlt::renderer {

int Texture_loader_base::clear() { return 0; }
int Texture_loader_base::restore_data() { return 0; }
int Texture_loader_base::restore_device() { return 0; }

}  // namespace zlt::renderer
