// BVTool: the tool owns its controller and view; the view goes first, since it points at the
// controller.
#include "overview/BVTool.h"

#include "overview/BVOverview.h"
#include "overview/BVOverviewController.h"

BVTool::BVTool(const QString& identifier, const QString& label)
    : identifier_(identifier), label_(label)
{
}

BVTool::~BVTool()
{
    overview_.reset();
}

void BVTool::setOverviewController(std::shared_ptr<BVOverviewController> controller)
{
    overviewController_ = std::move(controller);
}

void BVTool::setOverview(std::unique_ptr<BVOverview> overview)
{
    overview_ = std::move(overview);
}
