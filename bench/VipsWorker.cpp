// The libvips side of the peer comparisons, through its C API: one process works through a whole batch of
// files, as ours does, so that libvips' start-up is paid once per batch and not once per image. Prints
// "work-seconds <s>" (the batch without the start-up) last; exit status 0 when every file was done.
//
//   brs_bench_vips convert Q OUTDIR IN...
//       load each JPEG and save it as JPEG at quality Q (metadata kept, libvips' default)
//   brs_bench_vips pipeline THREADS EXACT MASK Q OUTDIR IN...
//       load, resize to 25 % with Lanczos3 (EXACT 1: without the reducing gap, 0: libvips' default),
//       convolve with the integer mask file MASK (or "native": vips_sharpen), save quality Q, 4:2:0, no
//       metadata; THREADS worker threads
//   brs_bench_vips batch THREADS MASK Q OUTDIR IN...
//       as pipeline with EXACT 1 and the mask file MASK, but the metadata kept (a batch that keeps the EXIF)
//   brs_bench_vips batch-default THREADS MASK Q OUTDIR IN...
//       the same with libvips' default Lanczos3 (its reducing gap)
//   brs_bench_vips decode IN...
//       decode each JPEG to memory
#include <vips/vips.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string OutputFor(const char* dir, const char* in)
{
    const char* slash = std::strrchr(in, '/');
    return std::string(dir) + "/" + (slash ? slash + 1 : in);
}

bool Fail(const char* what, const char* file)
{
    std::fprintf(stderr, "%s %s: %s\n", what, file, vips_error_buffer());
    return false;
}

bool Convert(const char* in, const std::string& out, int quality)
{
    VipsImage* image = nullptr;
    if (vips_jpegload(in, &image, "access", VIPS_ACCESS_SEQUENTIAL, nullptr))
        return Fail("cannot load", in);
    const int failed = vips_jpegsave(image, out.c_str(), "Q", quality, nullptr);
    g_object_unref(image);
    return failed ? Fail("cannot save", out.c_str()) : true;
}

bool Pipeline(const char* in, const std::string& out, bool exact, VipsImage* mask, int quality, bool strip = true)
{
    VipsImage* image = nullptr;
    if (vips_jpegload(in, &image, "access", VIPS_ACCESS_SEQUENTIAL, nullptr))
        return Fail("cannot load", in);
    VipsImage* resized = nullptr;
    const int resizeFailed = exact ? vips_resize(image, &resized, 0.25, "kernel", VIPS_KERNEL_LANCZOS3, "gap", 0.0, nullptr)
                                   : vips_resize(image, &resized, 0.25, "kernel", VIPS_KERNEL_LANCZOS3, nullptr);
    g_object_unref(image);
    if (resizeFailed)
        return Fail("cannot resize", in);
    VipsImage* sharpened = nullptr;
    const int sharpenFailed = mask ? vips_conv(resized, &sharpened, mask, "precision", VIPS_PRECISION_INTEGER, nullptr)
                                   : vips_sharpen(resized, &sharpened, nullptr);
    g_object_unref(resized);
    if (sharpenFailed)
        return Fail("cannot sharpen", in);
    const int failed = vips_jpegsave(sharpened, out.c_str(), "Q", quality, "subsample_mode",
                                     VIPS_FOREIGN_SUBSAMPLE_ON, "strip", strip ? TRUE : FALSE, nullptr);
    g_object_unref(sharpened);
    return failed ? Fail("cannot save", out.c_str()) : true;
}

bool Decode(const char* in)
{
    VipsImage* image = nullptr;
    if (vips_jpegload(in, &image, "access", VIPS_ACCESS_SEQUENTIAL, nullptr))
        return Fail("cannot load", in);
    VipsImage* memory = vips_image_copy_memory(image);
    g_object_unref(image);
    if (!memory)
        return Fail("cannot decode", in);
    g_object_unref(memory);
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: brs_bench_vips convert Q OUTDIR IN... | pipeline THREADS EXACT MASK Q OUTDIR IN... | "
                         "batch|batch-default THREADS MASK Q OUTDIR IN... | decode IN...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (VIPS_INIT(argv[0]))
        vips_error_exit("cannot start libvips");
    if (argc < 3)
        return Usage();
    const std::string mode = argv[1];
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    if (mode == "convert" && argc >= 5) {
        const int quality = std::atoi(argv[2]);
        for (int i = 4; i < argc && ok; ++i)
            ok = Convert(argv[i], OutputFor(argv[3], argv[i]), quality);
    } else if (mode == "pipeline" && argc >= 8) {
        vips_concurrency_set(std::atoi(argv[2]));
        const bool exact = std::atoi(argv[3]) != 0;
        VipsImage* mask = nullptr;
        if (std::strcmp(argv[4], "native") != 0 && !(mask = vips_image_new_from_file(argv[4], nullptr)))
            return Fail("cannot read the mask", argv[4]), 1;
        const int quality = std::atoi(argv[5]);
        for (int i = 7; i < argc && ok; ++i)
            ok = Pipeline(argv[i], OutputFor(argv[6], argv[i]), exact, mask, quality);
        if (mask)
            g_object_unref(mask);
    } else if ((mode == "batch" || mode == "batch-default") && argc >= 7) {
        const bool exact = mode == "batch";
        vips_concurrency_set(std::atoi(argv[2]));
        VipsImage* mask = vips_image_new_from_file(argv[3], nullptr);
        if (!mask)
            return Fail("cannot read the mask", argv[3]), 1;
        const int quality = std::atoi(argv[4]);
        for (int i = 6; i < argc && ok; ++i)
            ok = Pipeline(argv[i], OutputFor(argv[5], argv[i]), exact, mask, quality, false);
        g_object_unref(mask);
    } else if (mode == "decode") {
        for (int i = 2; i < argc && ok; ++i)
            ok = Decode(argv[i]);
    } else {
        return Usage();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("work-seconds %.6f\n", seconds);
    vips_shutdown();
    return ok ? 0 : 1;
}
