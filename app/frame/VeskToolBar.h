// The main frame's tool bar.
#pragma once

#include "frame/ToolBar24.h"

class VeskToolBar : public CToolBar24 {
public:
    using CToolBar24::CToolBar24;
};
