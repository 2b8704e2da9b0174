#pragma once

namespace zlt::renderer {

// A program as the renderer switches it: on_set_shader when it becomes
// current, on_remove_shader when it stops being current.
class Shader_base {
public:
    virtual ~Shader_base();
    virtual void on_set_shader();
    virtual void on_remove_shader();
};

}  // namespace zlt::renderer
