// Whether an MDM and an MDX belong together: every bone index of the MDM
// names a bone of the MDX skeleton, and each tag lists the chain of its
// attach bone in that skeleton, root first, ending with the attach bone, as
// the MDM builder writes it.
#include "inspect/pair.h"

#include <algorithm>
#include <string>
#include <utility>

#include "formats/bytes.h"
#include "formats/formats.h"
#include "formats/names.h"
#include "formats/skeleton.h"
#include "formats/walk.h"

namespace rigsplit::inspect {

namespace {

// A misfit: kind, place, the MDM's bone index as its value, and its sentence.
Finding NewMisfit(FaultKind kind, Location where, int32_t value, std::string sentence) {
    // The value field carries the MDM's bone index (or the tag's attach bone), so a caller can
    // read the offending number without parsing the sentence.
    Finding misfit;
    misfit.kind = kind;
    misfit.where = where;
    misfit.value = value;
    misfit.sentence = std::move(sentence);
    return misfit;
}

// Every index and count in the sentences goes through here; int64_t accepts both the int32_t
// indices and the size_t positions cast to it.
std::string Number(int64_t value) { return std::to_string(value); }

// A name inside a sentence, its control bytes escaped as in every sentence.
std::string Quoted(const NameBytes& name) { return "\"" + EscapeName(name) + "\""; }

// This is the shared tail of the weight, bone reference and bone list sentences, and it begins
// with a space so it can follow the place text directly. For example, bone 7 against a 5-bone MDX
// gives " names bone 7, but the MDX has 5 bones.".
std::string OutsideSkeleton(int32_t bone, int32_t boneCount) {
    return " names bone " + Number(bone) + ", but the MDX has " + Number(boneCount) + " bones.";
}

// The chain of bone from its root down to itself, in an MDX whose check has
// proven every parent a bone or -1 and every chain ending.
std::vector<int32_t> ChainOf(const std::vector<Bone>& bones, int32_t bone) {
    // AncestorChain gets one slot per skeleton bone, and the vector is cut to the length it
    // returns.
    std::vector<int32_t> chain(bones.size());
    int32_t length = AncestorChain(
        bone, static_cast<int32_t>(bones.size()),
        [&](int32_t q) { return bones[static_cast<size_t>(q)].parent; }, chain.data());
    // A negative length comes out as an empty chain, which cannot equal a nonempty bone list.
    chain.resize(length < 0 ? 0 : static_cast<size_t>(length));
    // Reversing puts the root first and the bone itself last, the order a tag's bone list is
    // compared in. For example, bone 3 whose parent is 1, whose parent is 0, whose parent is -1,
    // gives {0, 1, 3}.
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Entries are joined with single spaces, so {0, 1, 3} reads "0 1 3". An empty list reads "(none)",
// so an empty bone list still shows up in the mismatch sentence.
std::string ListText(const std::vector<int32_t>& list) {
    std::string text;
    for (int32_t bone : list) text += (text.empty() ? "" : " ") + Number(bone);
    return text.empty() ? "(none)" : text;
}

// Every index in list must be a bone of bones; the only caller passes a chain built by ChainOf
// over the same skeleton. An empty list gives an empty string.
std::string NamedListText(const std::vector<Bone>& bones, const std::vector<int32_t>& list) {
    std::string text;
    for (int32_t bone : list) {
        text += (text.empty() ? "" : ", ") + Number(bone) + " " +
                Quoted(bones[static_cast<size_t>(bone)].name);
    }
    return text;
}

// Reports at most one misfit for a vertex weight and at most one for a surface's bone reference,
// each the first one found. Weights are read from the image by walking the MDM up to its
// eofOffset; bone references come from the surfaces the reader stored.
void CompareSurfaces(const FileReport& mdm, const std::vector<uint8_t>& image, int32_t boneCount,
                     PairReport* pair) {
    // The weight misfit is held here and pushed only after the walk, so only the first
    // out-of-range weight in walk order is reported.
    Finding weightMisfit;
    bool weightFound = false;
    Finding fault;
    // fault and consumed only receive the walk's outputs; this comparison does not read them.
    int64_t consumed = 0;
    // The surface callback always returns true, so the walk goes on through every surface.
    WalkMdmSurfaces(
        image.data(), mdm.eofOffset, MdmWalk{true, false}, &fault, &consumed,
        [](int32_t, int64_t) { return true; },
        [&](int32_t s, int32_t v, int32_t w, int64_t weightAt) {
            int32_t bone = ReadInt32(image.data() + weightAt + VertexWeight::boneIndex);
            // Once one misfit is recorded, every later weight is ignored, whatever its bone.
            if (weightFound || (bone >= 0 && bone < boneCount)) return;
            weightFound = true;
            weightMisfit = NewMisfit(
                FaultKind::NotInMdx, SubItemAt(ModelRecord::Weight, s, v, w, weightAt), bone,
                "Surface #" + Number(s) + ", vertex " + Number(v) + ", weight " + Number(w) +
                    OutsideSkeleton(bone, boneCount));
        });
    // Weight misfits come first in pair->misfits, then bone references, then tags.
    if (weightFound) pair->misfits.push_back(weightMisfit);

    for (size_t s = 0; s < mdm.surfaces.size(); ++s) {
        const std::vector<int32_t>& references = mdm.surfaces[s].boneReferences;
        for (size_t r = 0; r < references.size(); ++r) {
            int32_t bone = references[r];
            if (bone >= 0 && bone < boneCount) continue;
            auto surface = static_cast<int32_t>(s);
            auto reference = static_cast<int32_t>(r);
            pair->misfits.push_back(
                NewMisfit(FaultKind::NotInMdx,
                          ItemAt(ModelRecord::BoneReference, surface, reference, -1), bone,
                          "Surface #" + Number(surface) + ", bone reference " + Number(reference) +
                              OutsideSkeleton(bone, boneCount)));
            // The first bad reference ends the whole function, not just this surface, so at most
            // one reference misfit is reported.
            return;
        }
    }
}

// The three flags keep each kind of tag misfit to its first instance across all tags: an attach
// bone outside the skeleton, a bone list entry outside it, and a list that is not the attach
// bone's chain.
void CompareTags(const FileReport& mdm, const std::vector<Bone>& bones, PairReport* pair) {
    int32_t boneCount = static_cast<int32_t>(bones.size());
    bool attachFound = false, entryFound = false, chainFound = false;
    for (size_t t = 0; t < mdm.tags.size(); ++t) {
        const Tag& tag = mdm.tags[t];
        std::string tagText =
            "Tag #" + Number(static_cast<int64_t>(t)) + " (" + EscapeName(tag.name) + ")";
        // This is computed even after an attach misfit was reported, because the chain test below
        // needs it for every tag.
        bool attachInside = tag.attachBone >= 0 && tag.attachBone < boneCount;
        if (!attachInside && !attachFound) {
            attachFound = true;
            pair->misfits.push_back(
                NewMisfit(FaultKind::NotInMdx,
                          RecordAt(ModelRecord::Tag, static_cast<int32_t>(t), -1), tag.attachBone,
                          tagText + " hangs on bone " + Number(tag.attachBone) +
                              ", but the MDX has " + Number(boneCount) + " bones."));
        }
        bool listInside = true;
        for (size_t j = 0; j < tag.boneList.size(); ++j) {
            int32_t bone = tag.boneList[j];
            if (bone >= 0 && bone < boneCount) continue;
            // listInside turns false even when the entry misfit was already reported, so this
            // tag's chain is never compared against bones outside the skeleton.
            listInside = false;
            if (entryFound) break;
            entryFound = true;
            pair->misfits.push_back(NewMisfit(
                FaultKind::NotInMdx,
                ItemAt(ModelRecord::BoneList, static_cast<int32_t>(t), static_cast<int32_t>(j), -1),
                bone,
                tagText + ", bone list entry " + Number(static_cast<int64_t>(j)) +
                    OutsideSkeleton(bone, boneCount)));
            break;
        }
        // ChainOf and the name lookup index bones by the attach bone and the list entries, so the
        // chain is compared only when all of them lie inside the skeleton.
        if (chainFound || !attachInside || !listInside) continue;
        std::vector<int32_t> chain = ChainOf(bones, tag.attachBone);
        // Equality needs the same length and order. For example, with the chain {0, 1, 3}, both
        // {1, 3} and {3, 1, 0} are mismatches.
        if (chain == tag.boneList) continue;
        chainFound = true;
        pair->misfits.push_back(
            NewMisfit(FaultKind::ChainMismatch,
                      RecordAt(ModelRecord::Tag, static_cast<int32_t>(t), -1), tag.attachBone,
                      tagText + " lists the bones " + ListText(tag.boneList) +
                          ", but in the MDX its attach bone " + Number(tag.attachBone) + " " +
                          Quoted(bones[static_cast<size_t>(tag.attachBone)].name) +
                          " has the chain " + NamedListText(bones, chain) + "."));
    }
}

// The MDX bones that the MDM names anywhere, each once, in index order;
// indices outside the skeleton are misfits, not bones the MDM uses.
std::vector<int32_t> UsedBones(const FileReport& mdm, const std::vector<uint8_t>& image,
                               int32_t boneCount) {
    // Indices outside 0..boneCount-1 are ignored by use, so they never touch the flags.
    std::vector<bool> used(static_cast<size_t>(boneCount), false);
    auto use = [&](int32_t bone) {
        if (bone >= 0 && bone < boneCount) used[static_cast<size_t>(bone)] = true;
    };
    Finding fault;
    int64_t consumed = 0;
    WalkMdmSurfaces(
        image.data(), mdm.eofOffset, MdmWalk{true, false}, &fault, &consumed,
        [](int32_t, int64_t) { return true; },
        [&](int32_t, int32_t, int32_t, int64_t weightAt) {
            use(ReadInt32(image.data() + weightAt + VertexWeight::boneIndex));
        });
    // Bone references, tag attach bones and tag bone lists add to the same flags as the weights,
    // so a bone named in several places counts once.
    for (const Surface& surface : mdm.surfaces) {
        for (int32_t bone : surface.boneReferences) use(bone);
    }
    for (const Tag& tag : mdm.tags) {
        use(tag.attachBone);
        for (int32_t bone : tag.boneList) use(bone);
    }
    std::vector<int32_t> bones;
    // Scanning the flags in index order yields a sorted list without duplicates.
    for (int32_t bone = 0; bone < boneCount; ++bone) {
        if (used[static_cast<size_t>(bone)]) bones.push_back(bone);
    }
    return bones;
}

}  // namespace

std::string FitSentence(const PairReport& pair) {
    // An unchecked pair or any misfit yields "", which callers can test as "no sentence".
    if (!pair.checked || !pair.misfits.empty()) return "";
    return "no misfit: every bone index of the MDM lies in the MDX's " + Number(pair.mdxBoneCount) +
           " bones, and every tag's bone list is its attach bone's chain in the MDX";
}

std::string UseSentence(const PairReport& pair) {
    if (!pair.checked) return "";
    // The count is of usedBones, which holds only indices inside the skeleton.
    return "the MDM uses " + Number(static_cast<int64_t>(pair.usedBones.size())) +
           " of the MDX's " + Number(pair.mdxBoneCount) + " bones";
}

PairReport CheckPair(const Report& report, const std::vector<std::vector<uint8_t>>& images) {
    PairReport pair;
    // The index of the last file of each kind is kept; the counts then decide whether that index
    // is used.
    int mdmCount = 0, mdxCount = 0;
    for (size_t i = 0; i < report.files.size(); ++i) {
        if (report.files[i].kind == FileKind::Mdm) {
            ++mdmCount;
            pair.mdm = static_cast<int>(i);
        }
        if (report.files[i].kind == FileKind::Mdx) {
            ++mdxCount;
            pair.mdx = static_cast<int>(i);
        }
    }
    // Zero or several of either kind return a default PairReport. That drops the indices set
    // above, leaves checked false and gives no skipped sentence.
    if (mdmCount != 1 || mdxCount != 1) return PairReport{};
    const FileReport& mdm = report.files[static_cast<size_t>(pair.mdm)];
    const FileReport& mdx = report.files[static_cast<size_t>(pair.mdx)];
    // The MDM is tested first, so when both files have a fault, skipped names the MDM.
    for (const FileReport* file : {&mdm, &mdx}) {
        if (file->fault.kind != FaultKind::None) {
            pair.skipped = "not compared: " + file->path + " has a fault";
            return pair;
        }
    }
    pair.checked = true;
    pair.mdxBoneCount = static_cast<int32_t>(mdx.bones.size());
    // images lines up with report.files by index, so the MDM's image is found at the MDM's own
    // index.
    CompareSurfaces(mdm, images[static_cast<size_t>(pair.mdm)], pair.mdxBoneCount, &pair);
    CompareTags(mdm, mdx.bones, &pair);
    // UsedBones does not depend on the misfits and is filled for every compared pair.
    pair.usedBones = UsedBones(mdm, images[static_cast<size_t>(pair.mdm)], pair.mdxBoneCount);
    return pair;
}

}  // namespace rigsplit::inspect
