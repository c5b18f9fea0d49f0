// an8toqmdl SCENE.an8 MODEL.qmdl [SCENE.an8 MODEL.qmdl ...]
// Converts the first object of an Anim8or scene into a model file with the same
// converter the game uses when it runs without its data package. The exit code
// is the converter's: 0 the model was written, 1 there is no scene (a usage
// error or a scene that cannot be read), 2 the model cannot be created and 3
// writing it failed.
// Several scenes in one run, in order, each with a converter of its own, stop
// at the first that fails, with its code: the build converts every model so,
// where a sanitized process started for each one spent more on its start and
// exit than on its model.
#include <cstdio>

#include "an8converter.h"

namespace {

using Qor::AN8Converter;

int convert(const char* scene, const char* model) {
    AN8Converter converter;
    if (converter.load(scene) != 0) {
        fprintf(stderr, "an8toqmdl: cannot read %s\n", scene);
        return AN8Converter::EXPORT_NO_SCENE;
    }
    int rc = converter.exportQMDL(model);
    if (rc == AN8Converter::EXPORT_CANNOT_CREATE) {
        fprintf(stderr, "an8toqmdl: cannot create %s\n", model);
    } else if (rc != AN8Converter::EXPORT_OK) {
        fprintf(stderr, "an8toqmdl: cannot write %s\n", model);
        // The export leaves no partial file, but an older model must not pass
        // for this scene's either.
        remove(model);
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        fprintf(stderr, "usage: %s SCENE.an8 MODEL.qmdl [SCENE.an8 MODEL.qmdl ...]\n",
                argc > 0 ? argv[0] : "an8toqmdl");
        return AN8Converter::EXPORT_NO_SCENE;
    }
    for (int i = 1; i < argc; i += 2) {
        if (int rc = convert(argv[i], argv[i + 1])) return rc;
    }
    return AN8Converter::EXPORT_OK;
}
