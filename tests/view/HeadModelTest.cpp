/*
 * Checks the embedded head model three ways: its raw text against fixed line counts and layout,
 * its load through WavefrontObjFile, and a second parse by tinyobjloader whose counts and quads
 * must agree. A small line reader, readModelText, gathers positions, normals and per-material face
 * corners straight from the text. The centroid helper averages one material's corner positions on
 * one side of x = 0. The last test uses both helpers to check that the geometry has the shape and
 * facing of a head. The define before the tiny_obj_loader include compiles that library's
 * implementation into this file, so it may appear in only one translation unit.
 */
#include <gtest/gtest.h>

#include "view/HeadModelText.h"
#include "view/HeadViewMath.h"
#include "view/WavefrontObjFile.h"

#include <BinaryData.h>

#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>

#include <Eigen/Dense>

#include <array>
#include <map>
#include <set>

namespace
{
// The embedded model read line by line: its vertices and, per material, the position numbers
// its faces use.
struct ModelText
{
    // Both lists keep file order, so a 1-based number from a face line minus one indexes them
    // directly.
    std::vector<Eigen::Vector3f> positions, normals;
    // Texture coordinates are only counted here, not stored.
    size_t textureCoords = 0;
    // One entry per usemtl line in the order read, so a repeated usemtl would appear twice.
    std::vector<std::string> materialOrder;
    std::map<std::string, std::vector<int>> faceCorners;   // 0-based position numbers, 4 per face
    // Keyed by the material current when the face line was read; faces before any usemtl line
    // would count under the empty name.
    std::map<std::string, size_t> faceCount;
};

// Splits on single spaces and takes each corner's leading integer, which stops at the first '/': a
// corner "12/30/12" is filed as position 11. It does no range checks, so it relies on the layout
// the first test verifies.
ModelText readModelText()
{
    ModelText m;
    juce::StringArray lines;
    lines.addLines (getHeadModelText());
    std::string material;

    for (const auto& line : lines)
    {
        auto tokens = juce::StringArray::fromTokens (line, " ", "");
        if (tokens[0] == "v")
            m.positions.emplace_back (tokens[1].getFloatValue(), tokens[2].getFloatValue(), tokens[3].getFloatValue());
        else if (tokens[0] == "vn")
            m.normals.emplace_back (tokens[1].getFloatValue(), tokens[2].getFloatValue(), tokens[3].getFloatValue());
        else if (tokens[0] == "vt")
            ++m.textureCoords;
        else if (tokens[0] == "usemtl")
        {
            // Every later face line is filed under this name until the next usemtl line.
            material = tokens[1].toStdString();
            m.materialOrder.push_back (material);
        }
        else if (tokens[0] == "f")
        {
            // operator[] creates the entry at zero on first use, so no material has to be
            // registered before its faces.
            ++m.faceCount[material];
            for (int c = 1; c < tokens.size(); ++c)
                m.faceCorners[material].push_back (tokens[c].getIntValue() - 1);
        }
    }
    return m;
}

// Corners are counted once per face that uses them, so a vertex shared by four quads weighs four
// times; this is a corner-weighted mean, not a mean of distinct vertices. A point with x exactly 0
// falls on the negative side.
Eigen::Vector3f centroid (const ModelText& m, const std::string& material, bool positiveX)
{
    Eigen::Vector3f sum = Eigen::Vector3f::Zero();
    int n = 0;
    for (int v : m.faceCorners.at (material))
    {
        const auto& p = m.positions[(size_t) v];
        if ((p.x() > 0.0f) == positiveX)
        {
            sum += p;
            ++n;
        }
    }
    // max(n, 1) keeps a side with no corners from dividing by zero; such a side then gives the
    // origin.
    return sum / (float) std::max (n, 1);
}
} // namespace

TEST (HeadModel, TextHasTheModelsStructureLineForLine)
{
    const juce::String text (juce::CharPointer_UTF8 (BinaryData::HeadModel_obj),
                             juce::CharPointer_UTF8 (BinaryData::HeadModel_obj + BinaryData::HeadModel_objSize));
    // getHeadModelText must return exactly the embedded bytes decoded as UTF-8.
    EXPECT_EQ (getHeadModelText(), text);
    EXPECT_FALSE (text.containsChar ('\r'));
    ASSERT_TRUE (text.endsWithChar ('\n'));

    juce::StringArray lines;
    lines.addLines (text);
    // Without this, the trailing empty element would be the last line, and the check that the file
    // ends on a face line would fail.
    lines.removeRange (lines.size() - 1, 1);   // after the final line feed

    std::map<juce::String, int> keywordCount;
    juce::StringArray materials;
    int lastFaceLine = -1, objectLine = -1, firstFaceLine = -1;
    int badCorners = 0, trailingWhitespace = 0;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        if (line != line.trimEnd())
            ++trailingWhitespace;

        // Text up to the first space; a line without a space counts as a keyword in full, which
        // the count of nine keywords would catch.
        const auto keyword = line.upToFirstOccurrenceOf (" ", false, false);
        ++keywordCount[keyword];

        if (keyword == "usemtl")
            materials.add (line.fromFirstOccurrenceOf (" ", false, false));
        if (keyword == "o")
            objectLine = i;
        if (keyword == "f")
        {
            if (firstFaceLine < 0)
                firstFaceLine = i;
            lastFaceLine = i;

            // substring(2) drops the "f " so only corner tokens remain.
            const auto corners = juce::StringArray::fromTokens (line.substring (2), " ", "");
            if (corners.size() != 4)
                ++badCorners;
            for (const auto& c : corners)
            {
                const auto parts = juce::StringArray::fromTokens (c, "/", "");
                // Each corner must be position/texture/normal with the position and normal numbers
                // equal and positive. This pairing of positions with normals is why the v and vn
                // counts match.
                if (parts.size() != 3 || parts[0] != parts[2] || parts[1].getIntValue() <= 0 || parts[0].getIntValue() <= 0)
                    ++badCorners;
            }
        }
    }

    EXPECT_TRUE (lines[0].startsWith ("#"));
    EXPECT_TRUE (lines[1].startsWith ("#"));
    EXPECT_EQ (keywordCount.size(), 9u);   // only the keywords below
    EXPECT_EQ (keywordCount["#"], 2);
    EXPECT_EQ (keywordCount["v"], 5008);
    EXPECT_EQ (keywordCount["vn"], 5008);
    EXPECT_EQ (keywordCount["vt"], 5363);
    EXPECT_EQ (keywordCount["f"], 4864);
    EXPECT_EQ (keywordCount["s"], 1);
    EXPECT_EQ (keywordCount["mtllib"], 1);
    EXPECT_EQ (keywordCount["o"], 1);
    EXPECT_EQ (keywordCount["usemtl"], 4);
    EXPECT_TRUE (lines.contains ("mtllib Character_Head_Model.mtl"));
    EXPECT_TRUE (lines.contains ("o boy_head.001_Mesh.012"));
    EXPECT_TRUE (lines.contains ("s 1"));
    // The object line precedes every face, so all faces belong to the one named shape.
    EXPECT_LT (objectLine, firstFaceLine);
    EXPECT_EQ (lastFaceLine, lines.size() - 1);
    EXPECT_EQ (badCorners, 0);
    EXPECT_EQ (trailingWhitespace, 0);
    EXPECT_EQ (materials, juce::StringArray ({ "Skin_and_mouthCavity.001", "Eyeball.001", "Pupil.001", "Teeth.001" }));

    const auto m = readModelText();
    // These four counts sum to 2532 + 1344 + 384 + 604 = 4864, the total number of f lines.
    EXPECT_EQ (m.faceCount.at ("Skin_and_mouthCavity.001"), 2532u);
    EXPECT_EQ (m.faceCount.at ("Eyeball.001"), 1344u);
    EXPECT_EQ (m.faceCount.at ("Pupil.001"), 384u);
    EXPECT_EQ (m.faceCount.at ("Teeth.001"), 604u);

    for (const auto& n : m.normals)
        ASSERT_NEAR (n.norm(), 1.0f, 2e-4f);
}

TEST (HeadModel, LoadsAsOneShapeWithEveryVertexComplete)
{
    WavefrontObjFile obj;
    ASSERT_TRUE (obj.load (getHeadModelText()).wasOk());
    ASSERT_EQ (obj.shapes.size(), 1);

    const auto& shape = *obj.shapes[0];
    EXPECT_EQ (shape.name, "boy_head.001_Mesh.012");
    // 5363 vertices equals the vt count: positions and normals share numbers, so each distinct
    // texture coordinate decides a vertex. 4864 quads give 4864 × 2 triangles × 3 = 29184 indices.
    EXPECT_EQ (shape.mesh.positions.size(), 5363u);
    EXPECT_EQ (shape.mesh.normals.size(), 5363u);
    EXPECT_EQ (shape.mesh.textureCoords.size(), 5363u);
    EXPECT_EQ (shape.mesh.indices.size(), 29184u);
    // The text carries no source file, so its mtllib line reads no library and the default
    // material stays.
    EXPECT_EQ (shape.material.name, "");
    EXPECT_FLOAT_EQ (shape.material.specularExponent, 1.0f);

    // Bounds start at the first vertex rather than at zero, so a box that does not contain the
    // origin is still measured.
    Vec3 lo = shape.mesh.positions[0], hi = lo;
    float maxRadius = 0.0f;
    for (const auto& p : shape.mesh.positions)
    {
        lo = { std::min (lo.x, p.x), std::min (lo.y, p.y), std::min (lo.z, p.z) };
        hi = { std::max (hi.x, p.x), std::max (hi.y, p.y), std::max (hi.z, p.z) };
        maxRadius = std::max (maxRadius, std::sqrt (p.x * p.x + p.y * p.y + p.z * p.z));
    }

    EXPECT_NEAR (lo.x, -2.228f, 0.01f);
    EXPECT_NEAR (hi.x, 2.228f, 0.01f);
    EXPECT_NEAR (lo.y, -2.428f, 0.01f);
    EXPECT_NEAR (hi.y, 2.047f, 0.01f);
    EXPECT_NEAR (lo.z, -2.014f, 0.01f);
    EXPECT_NEAR (hi.z, 2.026f, 0.01f);

    // Scaled for drawing, the head stays well inside the sphere the dots lie on.
    EXPECT_LT (maxRadius * headview::modelScale, 0.55f);
}

TEST (HeadModel, PeerLoaderReadsTheSameCounts)
{
    tinyobj::ObjReaderConfig config;
    config.triangulate = true;
    config.vertex_color = false;
    tinyobj::ObjReader reader;
    // An empty material directory is passed; a missing library makes tinyobjloader warn, not fail.
    ASSERT_TRUE (reader.ParseFromString (getHeadModelText().toStdString(), "", config)) << reader.Error();

    const auto& attrib = reader.GetAttrib();
    // tinyobjloader keeps flat float arrays without merging corners, so dividing by 3 (or 2 for
    // texture coordinates) gives the raw v, vn and vt line counts.
    EXPECT_EQ (attrib.vertices.size() / 3, 5008u);
    EXPECT_EQ (attrib.normals.size() / 3, 5008u);
    EXPECT_EQ (attrib.texcoords.size() / 2, 5363u);

    size_t triangles = 0;
    for (const auto& s : reader.GetShapes())
        triangles += s.mesh.num_face_vertices.size();
    // 9728 triangles is 4864 quads split in two.
    EXPECT_EQ (triangles, 9728u);
    ASSERT_EQ (reader.GetShapes().size(), 1u);
    EXPECT_EQ (reader.GetShapes()[0].name, "boy_head.001_Mesh.012");

    // Each quad covers the same four corners in both (the peer may split it along the other
    // diagonal).
    WavefrontObjFile obj;
    obj.load (getHeadModelText());
    const auto& ours = obj.shapes[0]->mesh;
    const auto& theirs = reader.GetShapes()[0].mesh.indices;
    ASSERT_EQ (theirs.size(), ours.indices.size());

    int mismatches = 0;
    // Both loaders emit six indices per quad, so stepping by 6 compares one quad at a time. Sets
    // of coordinates ignore corner order and the two corners repeated along the diagonal.
    for (size_t q = 0; q < theirs.size(); q += 6)
    {
        std::set<std::array<float, 3>> a, b;
        for (size_t k = q; k < q + 6; ++k)
        {
            const auto& p = ours.positions[ours.indices[k]];
            a.insert ({ p.x, p.y, p.z });
            // vertex_index is 0-based into the flat array, three floats per position.
            const auto* t = &attrib.vertices[3 * (size_t) theirs[k].vertex_index];
            b.insert ({ t[0], t[1], t[2] });
        }
        mismatches += a != b ? 1 : 0;
    }
    EXPECT_EQ (mismatches, 0);
}

TEST (HeadModel, IsAHeadFacingPlusZWithEyesAboveTeeth)
{
    const auto m = readModelText();

    // The two eyes are told apart by the sign of x, since they share one material.
    for (bool positiveX : { true, false })
    {
        SCOPED_TRACE (positiveX ? "+x side" : "-x side");
        const auto eye = centroid (m, "Eyeball.001", positiveX);
        const auto pupil = centroid (m, "Pupil.001", positiveX);

        // The eyes are at the front, one on each side, their pupils in front of them.
        EXPECT_GT (eye.z(), 0.8f);
        EXPECT_GT (std::abs (eye.x()), 0.3f);
        EXPECT_GT (pupil.z(), eye.z() + 0.2f);
        EXPECT_NEAR (pupil.x(), eye.x(), 0.05f);
        EXPECT_NEAR (pupil.y(), eye.y(), 0.05f);
    }

    // Teeth below the eyes and in front; the eyes mirror each other.
    const auto teeth = centroid (m, "Teeth.001", true);
    const auto eyeRight = centroid (m, "Eyeball.001", true), eyeLeft = centroid (m, "Eyeball.001", false);
    EXPECT_NEAR (eyeRight.x(), -eyeLeft.x(), 1e-3f);
    EXPECT_NEAR (eyeRight.y(), eyeLeft.y(), 1e-3f);
    EXPECT_LT (teeth.y(), eyeRight.y() - 0.8f);
    EXPECT_GT (teeth.z(), 1.0f);

    // Skin reaches furthest forward at the nose, on the middle line between eyes and teeth,
    // and furthest out sideways at the ears, behind the face.
    const auto& skinCorners = m.faceCorners.at ("Skin_and_mouthCavity.001");
    // Both extremes start from the first skin corner and move to any corner further along z
    // (front) or x (side).
    Eigen::Vector3f front = m.positions[(size_t) skinCorners[0]], side = front;
    for (int v : skinCorners)
    {
        const auto& p = m.positions[(size_t) v];
        if (p.z() > front.z()) front = p;
        if (p.x() > side.x()) side = p;
    }
    EXPECT_NEAR (front.x(), 0.0f, 1e-3f);
    EXPECT_LT (front.y(), eyeRight.y());
    EXPECT_GT (front.y(), teeth.y());
    EXPECT_NEAR (side.x(), 2.228f, 0.01f);
    EXPECT_LT (side.z(), 0.5f);
}
