// The one place that says which OpenGL the renderer speaks: ES 3.0, as phones and Mesa offer it.
#pragma once

#include <GLES3/gl3.h>
