#pragma once

// The sceneGraph script table; true.
bool registerSceneGraphTable();
