/*
 * Empty default hooks: switching a shader that overrides neither does nothing.
 */
#include "renderer/shader_base.h"

namespace zlt::renderer {

Shader_base::~Shader_base() {}
void Shader_base::on_set_shader() {}
void Shader_base::on_remove_shader() {}

}  // namespace zlt::renderer
