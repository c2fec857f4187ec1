#pragma once

// All vector records in one include.
#include "core/Float4.h"
#include "core/Vector2.h"
#include "core/Vector3.h"
#include "core/Vector3d.h"
#include "core/Vector4.h"
