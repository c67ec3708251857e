// The printing module: a QPrinter and Qt's print dialog behind platform::Printer. Built as a
// library of its own that the application opens on its first print (see Modules).
#include "platform/Printer.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace {

class SystemPrinter final : public platform::Printer {
public:
    SystemPrinter()
        : printer_(QPrinter::ScreenResolution)
    {
        printer_.setFullPage(false);
    }

    QPagedPaintDevice* device() override { return &printer_; }
    void setDocName(const QString& name) override { printer_.setDocName(name); }
    void setOutputFileName(const QString& path) override
    {
        printer_.setOutputFormat(QPrinter::PdfFormat);
        printer_.setOutputFileName(path);
    }
    void askWithDialog(QWidget* parent, std::function<void(bool)> done) override
    {
        auto* dialog = new QPrintDialog(&printer_, parent ? parent->window() : nullptr);
        dialog->setObjectName(QStringLiteral("printDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) {
            if (done)
                done(result == QDialog::Accepted);
        });
        dialog->open();
    }

private:
    QPrinter printer_;
};

} // namespace

extern "C" __attribute__((visibility("default"))) platform::Printer* brivantaMakePrinter()
{
    return new SystemPrinter();
}
