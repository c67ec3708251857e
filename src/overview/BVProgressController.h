// BVProgressController: drives a progress view through BVProgress, the way overview controllers
// drive overview views. The neutral base: Cancel closes the view.
#pragma once

class BVProgress;

class BVProgressController {
public:
    BVProgressController() = default;
    virtual ~BVProgressController() = default;
    BVProgressController(const BVProgressController&) = delete;
    BVProgressController& operator=(const BVProgressController&) = delete;

    // Life cycle, called by the view: loaded once, then appear and disappear with the sheet.
    virtual void progressDidLoad() {}
    virtual void progressWillAppear() {}
    virtual void progressDidAppear() {}
    virtual void progressWillDisappear() {}
    virtual void progressDidDisappear() {}
    // Closes the view.
    virtual void didInvokeCancelAction();

    // The view showing this controller; not owned. The view sets itself and clears itself
    // before it goes.
    BVProgress* progress() const { return progress_; }
    void setProgress(BVProgress* progress) { progress_ = progress; }

private:
    BVProgress* progress_ = nullptr;
};
