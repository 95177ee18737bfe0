// A library dressed as a Qt platform plugin that only leaves a file named
// "loaded" beside itself when something loads it: the caller's library
// that a root start must never load.
#include <QObject>
#include <QtPlugin>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {

__attribute__((constructor)) void leaveMarker()
{
    Dl_info self{};
    if (!dladdr(reinterpret_cast<void *>(&leaveMarker), &self) || !self.dli_fname)
        return;
    std::string marker = self.dli_fname;
    marker = marker.substr(0, marker.rfind('/') + 1) + "loaded";
    const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

}  // namespace

class MarkerPlugin : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "marker_plugin.json")
};

#include "marker_plugin.moc"
