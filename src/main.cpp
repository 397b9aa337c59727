#include "app/TolvaneApp.h"

#include <QtGlobal>

int main(int argc, char** argv) {
    // The resources live in the static core library; register them with the program.
    Q_INIT_RESOURCE(resources);
    return TolvaneApp::run(argc, argv);
}
