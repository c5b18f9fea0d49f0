// an8toqmdl SCENE.an8 MODEL.qmdl
// Converts the first object of an Anim8or scene into a model file with the same
// converter the game uses when it runs without its data package. The exit code
// is the converter's: 0 the model was written, 1 there is no scene (a usage
// error or a scene that cannot be read), 2 the model cannot be created and 3
// writing it failed.
#include <cstdio>

#include "an8converter.h"

int main(int argc, char** argv) {
    using Qor::AN8Converter;
    if (argc != 3) {
        fprintf(stderr, "usage: %s SCENE.an8 MODEL.qmdl\n", argc > 0 ? argv[0] : "an8toqmdl");
        return AN8Converter::EXPORT_NO_SCENE;
    }
    AN8Converter converter;
    if (converter.load(argv[1]) != 0) {
        fprintf(stderr, "an8toqmdl: cannot read %s\n", argv[1]);
        return AN8Converter::EXPORT_NO_SCENE;
    }
    int rc = converter.exportQMDL(argv[2]);
    if (rc == AN8Converter::EXPORT_CANNOT_CREATE) {
        fprintf(stderr, "an8toqmdl: cannot create %s\n", argv[2]);
    } else if (rc != AN8Converter::EXPORT_OK) {
        fprintf(stderr, "an8toqmdl: cannot write %s\n", argv[2]);
        // The export leaves no partial file, but an older model must not pass
        // for this scene's either.
        remove(argv[2]);
    }
    return rc;
}
