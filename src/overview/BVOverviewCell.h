// BVOverviewCell: what the controllers know of a row cell of an overview view: the path it was
// made for. The task row and navigation cells below are the two kinds the controllers configure.
#pragma once

#include "values/BVIndexPath.h"

class BVOverviewCell {
public:
    virtual ~BVOverviewCell() = default;
    virtual BVIndexPath indexPath() const = 0;
};
