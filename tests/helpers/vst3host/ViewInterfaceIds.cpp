// SPDX-License-Identifier: GPL-3.0-or-later

// The interface IDs of the SDK's view headers, defined once for the host
// side (the SDK's own .cpp files define those of the other headers).
#define INIT_CLASS_IID
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
