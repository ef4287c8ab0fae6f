// Reading model images into reports. The verdict of each file is its
// loader's header test, then its checker's; a section is read only when a
// check that covers it has passed, and then through the same walkers the
// checkers use.
#include "inspect/read.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "formats/bytes.h"
#include "formats/check.h"
#include "formats/formats.h"
#include "formats/skeleton.h"
#include "formats/walk.h"
#include "inspect/inspect.h"
#include "inspect/pair.h"

namespace rigsplit::inspect {

// The field is kNameSize bytes wide, and the name ends at its first zero byte; bytes after that
// are dropped. A field with no zero keeps all kNameSize bytes, so the result has no terminator
// inside it.
NameBytes ReadName(const uint8_t* field) {
    const void* end = std::memchr(field, 0, kNameSize);
    size_t length =
        end == nullptr ? kNameSize : static_cast<size_t>(static_cast<const uint8_t*>(end) - field);
    return NameBytes(reinterpret_cast<const char*>(field), length);
}

namespace {

// The ident is the first four bytes of the file, read as one uint32_t.
FileKind KindOfIdent(uint32_t ident) {
    switch (ident) {
        case kMdsIdent: return FileKind::Mds;
        case kMdmIdent: return FileKind::Mdm;
        case kMdxIdent: return FileKind::Mdx;
        default: return FileKind::Unknown;
    }
}

// The kind a path's extension names, in any case; Unknown for any other.
FileKind KindOfExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    // Only a three-character extension after the last dot qualifies. For example, "a.MDX" gives
    // size 5 and dot 1, a difference of 4, and so reads "mdx"; "a.mdxx" gives 5 and is Unknown.
    if (dot == std::string::npos || path.size() - dot != 4) return FileKind::Unknown;
    std::string extension;
    for (size_t i = dot + 1; i < path.size(); ++i) {
        char c = path[i];
        // Only ASCII letters are lowered, with no locale.
        extension += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return extension == "mds"   ? FileKind::Mds
           : extension == "mdm" ? FileKind::Mdm
           : extension == "mdx" ? FileKind::Mdx
                                : FileKind::Unknown;
}

ModelFormat FormatOf(FileKind kind) {
    // Anything other than Mds or Mdm maps to Mdx. InspectFile calls this only after Unknown has
    // returned.
    return kind == FileKind::Mds   ? ModelFormat::Mds
           : kind == FileKind::Mdm ? ModelFormat::Mdm
                                   : ModelFormat::Mdx;
}

// The header fields the first held bytes of the file hold whole; image
// holds at least the header.
void ReadSummary(const std::vector<uint8_t>& image, int64_t held, FileReport* file) {
    const uint8_t* p = image.data();
    // Fields are tested against held, the bytes actually read, not against the image. That way the
    // zeros padding a short file to its header size are never reported as fields.
    auto holds = [&](int offset, int size) { return FitsIn(held, offset, size); };
    // A count is listed only when its field is held, so a truncated header lists fewer counts.
    auto count = [&](const char* what, int offset) {
        if (holds(offset, 4)) file->counts.push_back({what, ReadInt32(p + offset)});
    };
    file->hasVersion = holds(4, 4);
    if (file->hasVersion) file->version = ReadInt32(p + 4);
    // The name follows ident and version in every header.
    file->hasName = holds(8, kNameSize);
    if (file->hasName) file->name = ReadName(p + 8);
    // -1 marks a field the format does not have. The 0 for eofOffsetField only stands for Unknown,
    // which returns before it is used.
    int eofOffsetField = 0, frameCountField = -1, boneCountField = -1, lodField = -1;
    switch (file->kind) {
        case FileKind::Mds:
            eofOffsetField = MdsHeader::eofOffset;
            lodField = MdsHeader::lodScale;
            frameCountField = MdsHeader::frameCount;
            boneCountField = MdsHeader::boneCount;
            count("frames", MdsHeader::frameCount);
            count("bones", MdsHeader::boneCount);
            count("surfaces", MdsHeader::surfaceCount);
            count("tags", MdsHeader::tagCount);
            break;
        case FileKind::Mdm:
            eofOffsetField = MdmHeader::eofOffset;
            lodField = MdmHeader::lodScale;
            count("surfaces", MdmHeader::surfaceCount);
            count("tags", MdmHeader::tagCount);
            break;
        case FileKind::Mdx:
            eofOffsetField = MdxHeader::eofOffset;
            frameCountField = MdxHeader::frameCount;
            boneCountField = MdxHeader::boneCount;
            count("frames", MdxHeader::frameCount);
            count("bones", MdxHeader::boneCount);
            break;
        // Unknown returns here, so the end-of-file, LOD and frame fields keep their defaults.
        case FileKind::Unknown: return;
    }
    file->hasEofOffset = holds(eofOffsetField, 4);
    if (file->hasEofOffset) file->eofOffset = ReadInt32(p + eofOffsetField);
    // The bias follows the scale.
    file->hasLod = lodField >= 0 && holds(lodField, 8);
    if (file->hasLod) {
        file->lodScale = ReadFloat(p + lodField);
        file->lodBias = ReadFloat(p + lodField + 4);
    }
    // The frame stride is derived from the bone count, so both fields must be held.
    file->hasFrames = frameCountField >= 0 && holds(frameCountField, 4) && holds(boneCountField, 4);
    if (file->hasFrames) {
        file->frameCount = ReadInt32(p + frameCountField);
        file->frameStride = FrameStride(ReadInt32(p + boneCountField));
    }
}

void CollectWarnings(const Findings& findings, FileReport* file) {
    // Only notices with a nonzero count become warnings, always in this order: surface sizes,
    // moved in MDM, moved in MDX.
    for (const Notice* notice :
         {&findings.surfaceSizes, &findings.movedInMdm, &findings.movedInMdx}) {
        if (notice->count > 0) file->warnings.push_back(*notice);
    }
}

// The bone infos of a skeleton that a check has proven inside the image.
void ReadBones(const uint8_t* image, int32_t boneInfosOffset, int32_t boneCount, FileReport* file) {
    for (int32_t i = 0; i < boneCount; ++i) {
        // The offset is computed in 64 bits, so size times index cannot overflow int32_t.
        const uint8_t* info = image + boneInfosOffset + int64_t{BoneInfo::size} * i;
        Bone bone;
        bone.index = i;
        bone.name = ReadName(info + BoneInfo::name);
        bone.parent = ReadInt32(info + BoneInfo::parent);
        bone.length = ReadFloat(info + BoneInfo::boneLength);
        bone.flags = ReadInt32(info + BoneInfo::flags);
        file->bones.push_back(bone);
    }
    file->skeletonRead = true;
}

// What the conversion makes of each MDS bone: the MDX index of a plain bone,
// the tag of a tag bone and the MDX bone it hangs on.
void MapMdsBones(const uint8_t* boneInfos, FileReport* file) {
    int32_t boneCount = static_cast<int32_t>(file->bones.size());
    // The mapping tables are fixed at kMaxBones entries, so a larger skeleton leaves isTag,
    // mdxIndex, tagIndex and attachMdx at their defaults.
    if (boneCount > kMaxBones) return;
    int32_t mdxToMds[kMaxBones] = {};
    int32_t mdsToMdx[kMaxBones] = {};
    MapBones(boneInfos, boneCount, mdxToMds, mdsToMdx);
    int32_t tags = 0;
    for (Bone& bone : file->bones) {
        bone.isTag = IsTagBone(boneInfos, bone.index);
        if (!bone.isTag) {
            bone.mdxIndex = mdsToMdx[bone.index];
            continue;
        }
        // Tag indices count tag bones in MDS order. For example, bones 0 and 1 plain, 2 a tag, 3
        // plain and 4 a tag give tag bones 2 and 4 the tag indices 0 and 1.
        bone.tagIndex = tags++;
        // A tag bone with no parent inside the skeleton keeps its default attachMdx.
        if (bone.parent >= 0 && bone.parent < boneCount) bone.attachMdx = mdsToMdx[bone.parent];
    }
}

Surface ReadSurfaceHead(const uint8_t* head) {
    Surface surface;
    surface.name = ReadName(head + SurfaceHead::name);
    surface.shader = ReadName(head + SurfaceHead::shader);
    surface.lodMinimum = ReadInt32(head + SurfaceHead::lodMinimum);
    surface.vertexCount = ReadInt32(head + SurfaceHead::vertexCount);
    surface.triangleCount = ReadInt32(head + SurfaceHead::triangleCount);
    surface.boneReferenceCount = ReadInt32(head + SurfaceHead::boneReferenceCount);
    return surface;
}

void ReadMds(const uint8_t* image, int32_t size, const Readable& readable, FileReport* file) {
    if (!readable.skeleton) return;
    int32_t boneInfosOffset = ReadInt32(image + MdsHeader::boneInfosOffset);
    ReadBones(image, boneInfosOffset, ReadInt32(image + MdsHeader::boneCount), file);
    // This is the same bone infos offset and count ReadBones used, passed as a pointer into the
    // image.
    MapMdsBones(ArrayAt(image, boneInfosOffset, ReadInt32(image + MdsHeader::boneCount)), file);

    if (!readable.surfaceHeads) return;
    int32_t surfaceCount = ReadInt32(image + MdsHeader::surfaceCount);
    int64_t at = ReadInt32(image + MdsHeader::surfacesOffset);
    Finding fault;
    for (int32_t s = 0; s < surfaceCount; ++s) {
        MdsSurfaceLayout layout;
        std::vector<int32_t> references;
        // The vertex and weight callbacks only keep the walk going; only bone references are
        // collected.
        auto onVertex = [](int32_t, int64_t) { return true; };
        auto onWeight = [](int32_t, int32_t, int64_t) { return true; };
        auto onReference = [&](int32_t, int64_t referenceAt) {
            references.push_back(ReadInt32(image + referenceAt));
            return true;
        };
        // The check has walked this path already; this walk cannot fail.
        if (!WalkMdsSurface(image, size, at, s, &layout, &fault, onVertex, onWeight, onReference)) {
            // Leaving here keeps the surfaces pushed so far but leaves surfacesRead false.
            return;
        }
        Surface surface = ReadSurfaceHead(image + at);
        surface.weightsRead = true;
        surface.weightTotal = layout.weightTotal;
        surface.mostWeights = layout.mostWeights;
        surface.boneReferencesRead = true;
        surface.boneReferences = std::move(references);
        file->surfaces.push_back(std::move(surface));
        // Each surface starts where the walk of the previous one ended, beginning at
        // surfacesOffset.
        at = layout.end;
    }
    file->surfacesRead = true;
}

void ReadMdm(const uint8_t* image, int32_t size, const Readable& readable, FileReport* file) {
    const bool heads = readable.surfaceHeads, weights = readable.weights, tags = readable.tags;
    Finding fault;
    int64_t consumed = 0;
    // Each section is read only when findings.readable allows it, and weights are walked only when
    // readable.weights is set.
    if (heads) {
        bool walked = WalkMdmSurfaces(
            image, size, MdmWalk{weights, false}, &fault, &consumed,
            [&](int32_t, int64_t at) {
                const uint8_t* head = image + at;
                // The surface is pushed before its weights are walked, so back() in the weight
                // callback is this surface.
                file->surfaces.push_back(ReadSurfaceHead(head));
                Surface& surface = file->surfaces.back();
                surface.weightsRead = weights;
                if (readable.boneReferences) {
                    const uint8_t* references =
                        ArrayAt(head, ReadInt32(head + SurfaceHead::boneReferencesOffset),
                                surface.boneReferenceCount);
                    surface.boneReferencesRead = true;
                    for (int32_t r = 0; r < surface.boneReferenceCount; ++r) {
                        surface.boneReferences.push_back(ReadInt32(references + 4 * r));
                    }
                }
                return true;
            },
            [&](int32_t, int32_t, int32_t w, int64_t) {
                Surface& surface = file->surfaces.back();
                ++surface.weightTotal;
                // mostWeights is the largest weight index plus one in any vertex. For example, a
                // vertex with weights 0, 1 and 2 gives 3.
                surface.mostWeights = std::max(surface.mostWeights, w + 1);
            });
        // A failed walk leaves surfacesRead false, but the surfaces pushed before the failure
        // stay.
        file->surfacesRead = walked;
    }
    if (tags) {
        // consumed is reset so the tag walk starts its own count.
        consumed = 0;
        file->tagsRead =
            WalkMdmTags(image, size, false, &fault, &consumed, [&](int32_t, int64_t at) {
                const uint8_t* head = image + at;
                Tag tag;
                tag.name = ReadName(head + MdmTag::name);
                tag.attachBone = ReadInt32(head + MdmTag::attachBone);
                int32_t count = ReadInt32(head + MdmTag::boneListCount);
                const uint8_t* list =
                    ArrayAt(head, ReadInt32(head + MdmTag::boneListOffset), count);
                for (int32_t j = 0; j < count; ++j) {
                    tag.boneList.push_back(ReadInt32(list + 4 * j));
                }
                file->tags.push_back(std::move(tag));
                return true;
            });
    }
}

void ReadMdx(const uint8_t* image, const Readable& readable, FileReport* file) {
    if (!readable.skeleton) return;
    ReadBones(image, ReadInt32(image + MdxHeader::boneInfosOffset),
              ReadInt32(image + MdxHeader::boneCount), file);
    // In an MDX, each bone's MDX index is its own index.
    for (Bone& bone : file->bones) bone.mdxIndex = bone.index;
}

constexpr const char* kUnknownSentence =
    "The file is not an MDS, MDM or MDX: it does not begin with \"MDSW\", \"MDMW\" or \"MDXW\".";

}  // namespace

FileReport InspectFile(const InputFile& input, std::vector<uint8_t>* image) {
    FileReport file;
    file.path = input.name;
    file.namedAs = KindOfExtension(input.name);
    file.sizeOnDisk = static_cast<int64_t>(input.bytes.size());
    // The ident starts zeroed, so a file shorter than four bytes still gets four bytes to compare,
    // with zeros where it ends.
    uint8_t ident[4] = {};
    if (!input.bytes.empty()) {
        std::memcpy(ident, input.bytes.data(), std::min<size_t>(4, input.bytes.size()));
    }
    file.kind = KindOfIdent(ReadUint32(ident));
    if (file.kind == FileKind::Unknown) {
        file.fault.kind = FaultKind::WrongIdent;
        file.fault.sentence = kUnknownSentence;
        // An Unknown file returns before image is filled, so image stays as the caller passed it.
        return file;
    }
    ModelFormat format = FormatOf(file.kind);
    // As the loader reads it: at most the format's capacity, and zeros where
    // a file shorter than its header ends.
    int32_t capacity = Capacity(format);
    size_t bytesRead = std::min(input.bytes.size(), static_cast<size_t>(capacity));
    image->assign(input.bytes.begin(),
                  input.bytes.begin() + static_cast<std::ptrdiff_t>(bytesRead));
    // Padding to the header size lets the header reads stay inside the image even for a short
    // file.
    if (image->size() < static_cast<size_t>(HeaderSize(format))) {
        image->resize(static_cast<size_t>(HeaderSize(format)), 0);
    }
    // The summary is read before the header test, so a file whose header fails still shows the
    // fields it holds.
    ReadSummary(*image, static_cast<int64_t>(bytesRead), &file);
    if (!CheckLoadedHeader(format, image->data(), static_cast<int64_t>(bytesRead), &file.fault)) {
        return file;
    }
    // From here on, checks and reads run to the header's eofOffset, not to the bytes read.
    int32_t size = file.eofOffset;
    Findings findings;
    bool sound = false;
    switch (file.kind) {
        case FileKind::Mds: sound = CheckMds(image->data(), size, MdsUse::Whole, &findings); break;
        case FileKind::Mdm: sound = CheckMdm(image->data(), size, MdmUse::Whole, &findings); break;
        case FileKind::Mdx: sound = CheckMdx(image->data(), size, MdxUse::Whole, &findings); break;
        case FileKind::Unknown: break;
    }
    // A clean check clears the loader's fault; a failed one takes the checker's fault.
    file.fault = sound ? Finding{} : findings.fault;
    CollectWarnings(findings, &file);
    // Reading goes on even when the check failed; findings.readable decides which sections are
    // read.
    switch (file.kind) {
        case FileKind::Mds: ReadMds(image->data(), size, findings.readable, &file); break;
        case FileKind::Mdm: ReadMdm(image->data(), size, findings.readable, &file); break;
        case FileKind::Mdx: ReadMdx(image->data(), findings.readable, &file); break;
        case FileKind::Unknown: break;
    }
    return file;
}

const char* KindName(FileKind kind) {
    switch (kind) {
        case FileKind::Mds: return "MDS";
        case FileKind::Mdm: return "MDM";
        case FileKind::Mdx: return "MDX";
        case FileKind::Unknown: break;
    }
    return "unknown";
}

const char* KindWithArticle(FileKind kind) {
    switch (kind) {
        case FileKind::Mds: return "an MDS";
        case FileKind::Mdm: return "an MDM";
        case FileKind::Mdx: return "an MDX";
        case FileKind::Unknown: break;
    }
    return "an unknown";
}

bool Misnamed(const FileReport& file) {
    // This needs both kinds known and different; for example, MDM bytes under a ".mdx" path.
    return file.kind != FileKind::Unknown && file.namedAs != FileKind::Unknown &&
           file.namedAs != file.kind;
}

Report InspectFiles(const std::vector<InputFile>& files, const Options& options) {
    Report report;
    // Each file's image sits at its index in report.files, which is how CheckPair finds the MDM's
    // bytes.
    std::vector<std::vector<uint8_t>> images(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        report.files.push_back(InspectFile(files[i], &images[i]));
    }
    if (options.pairCheck) report.pair = CheckPair(report, images);
    return report;
}

int ExitStatus(const Report& report) {
    // Status 2 wins over everything: any unreadable input or any file of unknown kind. Status 1
    // means some file has a fault or the pair has a misfit. Otherwise the status is 0.
    if (!report.unreadable.empty()) return 2;
    int status = 0;
    for (const FileReport& file : report.files) {
        if (file.kind == FileKind::Unknown) return 2;
        if (file.fault.kind != FaultKind::None) status = 1;
    }
    if (!report.pair.misfits.empty()) status = 1;
    return status;
}

}  // namespace rigsplit::inspect
