#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan in build-fuzz/ and runs one of them.
# Usage: scripts/fuzz.sh [seconds=60] [target=brs_stream_fuzzer|brs_model_fuzzer|brs_search_fuzzer|brs_proxy_fuzzer|brs_binding_fuzzer|...]
# New inputs go to a scratch folder; the committed seed corpus is only read.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
target="${2:-brs_stream_fuzzer}"
build="$here/build-fuzz"

# clang and its runtime (libFuzzer, sanitizers) are needed only here, so they are not in packages.txt.
"$here/scripts/install-missing.sh" clang libclang-rt-dev

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Checkouts side by side (git worktrees) share cached objects: paths below their common folder are hashed
# relative to it, and the build folder's own path is left out.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$here")}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRS_FUZZ=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${BRS_FUZZ_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}" --target "$target"

extra=()
more_seeds=()
max_len=4096
case "$target" in
  brs_stream_fuzzer|brs_model_fuzzer) seeds="$here/foundation/fuzz/corpus"; binary="$build/foundation/$target" ;;
  brs_search_fuzzer) seeds="$here/foundation/fuzz/search-corpus"; binary="$build/foundation/$target" ;;
  brs_schedule_fuzzer) seeds="$here/foundation/fuzz/schedule-corpus"; binary="$build/foundation/$target" ;;
  brs_proxy_fuzzer) seeds="$here/setup/fuzz/corpus"; binary="$build/setup/$target" ;;
  brs_update_description_fuzzer) seeds="$here/shell/fuzz/corpus"; binary="$build/shell/$target" ;;
  brs_fuzz_collection_paste) seeds="$here/shell/fuzz/paste-corpus"; binary="$build/shell/$target"; max_len=65536 ;;
  brs_fuzz_tiff_load) seeds="$here/imaging/fuzz/corpus/tiff"; binary="$build/imaging/$target" ;;
  brs_fuzz_png_load) seeds="$here/imaging/fuzz/corpus/png"; binary="$build/imaging/$target" ;;
  brs_fuzz_pdf_load) seeds="$here/imaging/fuzz/corpus/pdf"; binary="$build/imaging/$target" ;;
  brs_fuzz_tag_values) seeds="$here/metadata/fuzz/corpus/tags"; binary="$build/metadata/$target" ;;
  brs_fuzz_tif_model) seeds="$here/metadata/fuzz/corpus/model"; binary="$build/metadata/$target" ;;
  brs_fuzz_jpeg_load) seeds="$here/imaging/fuzz/corpus/jpeg"; binary="$build/imaging/$target" ;;
  brs_script_fuzzer) seeds="$here/scripting/engine/fuzz/corpus"; binary="$build/scripting/engine/$target"
    # Long enough for member chains and operator chains of thousands of links.
    max_len=131072
    extra=(-dict="$here/scripting/engine/fuzz/pascal.dict") ;;
  brs_binding_fuzzer) seeds="$here/scripting/fuzz/corpus"; binary="$build/scripting/$target"
    max_len=131072
    extra=(-dict="$here/scripting/engine/fuzz/pascal.dict") ;;
  brs_fuzz_script_form) seeds="$here/scripting/fuzz/form-corpus"; binary="$build/scripting/$target"; max_len=65536 ;;
  brs_fuzz_bmp_load|brs_fuzz_pcx_load|brs_fuzz_dcx_load|brs_fuzz_tga_load)
    format="${target#brs_fuzz_}"; seeds="$here/imaging/fuzz/corpus/${format%_load}"; binary="$build/imaging/$target" ;;
  brs_fuzz_ppm_load) seeds="$here/imaging/fuzz/corpus/ppm"; binary="$build/imaging/$target" ;;
  brs_fuzz_eps_load) seeds="$here/imaging/fuzz/corpus/eps"; binary="$build/imaging/$target" ;;
  brs_fuzz_wmf_load) seeds="$here/imaging/fuzz/corpus/wmf"; binary="$build/imaging/$target" ;;
  brs_fuzz_emf_load) seeds="$here/imaging/fuzz/corpus/emf"; binary="$build/imaging/$target" ;;
  brs_fuzz_gif_load) seeds="$here/imaging/fuzz/corpus/gif"; binary="$build/imaging/$target" ;;
  brs_fuzz_gif_optimize) seeds="$here/imaging/fuzz/corpus/gif"; binary="$build/imaging/$target" ;;
  brs_fuzz_dib_handle) seeds="$here/imaging/fuzz/corpus/dib"; binary="$build/imaging/$target" ;;
  brs_fuzz_ico_load) seeds="$here/imaging/fuzz/corpus/ico"; binary="$build/imaging/$target" ;;
  brs_fuzz_tif_load) seeds="$here/metadata/fuzz/corpus/load"; binary="$build/metadata/$target" ;;
  brs_fuzz_jpeg_markers) seeds="$here/metadata/fuzz/corpus/markers"; binary="$build/metadata/$target" ;;
  brs_fuzz_iptc) seeds="$here/metadata/fuzz/corpus/iptc"; binary="$build/metadata/$target" ;;
  brs_fuzz_xmp) seeds="$here/metadata/fuzz/corpus/xmp"; binary="$build/metadata/$target" ;;
  brs_fuzz_xmp_image) seeds="$here/metadata/fuzz/corpus/rewrite"; binary="$build/metadata/$target" ;;
  brs_fuzz_param_editors)
    # Model files and XMP side files: both corpora in one work folder.
    seeds="$here/metadata/fuzz/corpus/model"; more_seeds=("$here/metadata/fuzz/corpus/xmp"); binary="$build/editors/$target" ;;
  brs_fuzz_annotation_text) seeds="$here/viewer/fuzz/corpus/annotations"; binary="$build/viewer/$target" ;;
  brs_fuzz_catalog_paste) seeds="$here/shell/fuzz/catalog-paste-corpus"; binary="$build/shell/$target"; max_len=65536 ;;
  brs_fuzz_exif_sidecar) seeds="$here/shell/fuzz/exif-sidecar-corpus"; binary="$build/shell/$target"; max_len=65536 ;;
  brs_fuzz_macro) seeds="$here/metadata/fuzz/corpus/macro"; binary="$build/metadata/$target" ;;
  brs_fuzz_image_model) seeds="$here/model/fuzz/corpus"; binary="$build/model/$target" ;;
  brs_fuzz_wave) seeds="$here/model/fuzz/wave-corpus"; binary="$build/model/$target" ;;
  brs_fuzz_catalog_model) seeds="$here/catalog/fuzz/corpus"; binary="$build/catalog/$target"
    # Long enough for the seed of sub-labels nested past the stream's limit.
    max_len=32768 ;;
  brs_fuzz_catalog_dump) seeds="$here/catalog/fuzz/dump-corpus"; binary="$build/catalog/$target" ;;
  brs_fuzz_catalog_pathtext) seeds="$here/catalog/fuzz/pathtext-corpus"; binary="$build/catalog/$target" ;;
  brs_fuzz_tif_rewrite) seeds="$here/metadata/fuzz/corpus/rewrite"; binary="$build/metadata/$target" ;;
  brs_fuzz_psd_load) seeds="$here/imaging/fuzz/corpus/psd"; binary="$build/imaging/$target" ;;
  brs_fuzz_psp_load) seeds="$here/imaging/fuzz/corpus/psp"; binary="$build/imaging/$target" ;;
  brs_fuzz_decoders) seeds="$here/imaging/fuzz/corpus/decoders"; binary="$build/imaging/$target" ;;
  brs_fuzz_jpeg_scan) seeds="$here/imaging/fuzz/corpus/jpegscan"; binary="$build/imaging/$target" ;;
  brs_fuzz_ics_profile) seeds="$here/transforms/fuzz/corpus/ics"; binary="$build/transforms/$target" ;;
  brs_fuzz_raw_load) seeds="$here/effects/fuzz/corpus/raw"; binary="$build/effects/$target"; max_len=65536 ;;
  brs_fuzz_frame_render) seeds="$here/model/fuzz/corpus"; binary="$build/effects/$target"; max_len=65536 ;;
  brs_fuzz_batch_file) seeds="$here/effects/fuzz/corpus/batch"; binary="$build/effects/$target"; max_len=65536 ;;
  *) echo "unknown fuzz target $target" >&2; exit 2 ;;
esac
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$binary" "$work" "$seeds" "${more_seeds[@]}" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 "${extra[@]}"
