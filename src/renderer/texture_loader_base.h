#pragma once
#include "system/restorable.h"

namespace zlt::renderer {

class Texture_standard;

// Fills its texture; owned by the texture, which sets `texture` when it
// takes the loader (Texture_base::set_loader).
class Texture_loader_base : public system::Restorable {
public:
    int clear() override;
    int restore_data() override;
    int restore_device() override;
    // True once the texture's pixels were refused for passing the memory
    // budget; a loader that charges none never is.
    virtual bool pixels_refused() const { return false; }

    Texture_standard* texture = nullptr;
};

}  // namespace zlt::renderer
