#pragma once

namespace zlt::renderer {

class Renderer_base;
class Renderer_resources;
class Texture_loader_base;

// A texture and the loader that can fill it again after the device was
// lost. It owns its loader and keeps it entered in the renderer's registry.
// Textures travel as boost::shared_ptr<Texture_base>.
class Texture_base {
public:
    Texture_base(Renderer_base* renderer, Renderer_resources* registry);
    virtual ~Texture_base();
    Texture_base(const Texture_base&) = delete;
    Texture_base& operator=(const Texture_base&) = delete;

    virtual void set_width(unsigned width);
    virtual unsigned get_width();
    virtual void set_height(unsigned height);
    virtual unsigned get_height();
    virtual void set_original_width(unsigned width);
    virtual unsigned get_original_width();
    virtual void set_original_height(unsigned height);
    virtual unsigned get_original_height();
    virtual void clear();

    // Deletes the loader held so far (leaving the registry), then holds and
    // registers `loader` (null: none).
    void set_loader(Texture_loader_base* loader);
    Texture_loader_base* get_loader() const { return loader; }
    Renderer_base* get_renderer() const { return renderer; }

protected:
    // First thing in every destructor that owns device or size state: takes
    // the loader out of the registry, which waits for a restore running on
    // another thread, so that no restore reaches a half-destroyed texture.
    void leave_registry();

    Renderer_base* renderer;
    Texture_loader_base* loader = nullptr;
    Renderer_resources* registry;
};

}  // namespace zlt::renderer
