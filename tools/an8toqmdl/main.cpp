// an8toqmdl SCENE.an8 MODEL.qmdl
// Converts the first object of an Anim8or scene into a model file with the same
// converter the game uses when it runs without its data package. Exits 0 when
// the model was written, 1 on a usage error, 2 when the scene cannot be read and
// 3 when the model cannot be written.
#include <cstdio>

#include "an8converter.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s SCENE.an8 MODEL.qmdl\n", argc > 0 ? argv[0] : "an8toqmdl");
        return 1;
    }
    Qor::AN8Converter converter;
    if (converter.load(argv[1]) != 0) {
        fprintf(stderr, "an8toqmdl: cannot read %s\n", argv[1]);
        return 2;
    }
    int rc = converter.exportQMDL(argv[2]);
    if (rc != Qor::AN8Converter::EXPORT_OK) {
        fprintf(stderr, "an8toqmdl: cannot write %s\n", argv[2]);
        // The export leaves no partial file, but an older model must not pass
        // for this scene's either.
        remove(argv[2]);
        return 3;
    }
    return 0;
}
