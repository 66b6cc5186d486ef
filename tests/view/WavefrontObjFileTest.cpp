/*
 * Tests WavefrontObjFile's parser against small hand-written OBJ texts and its material library
 * reader against .mtl files written to disk. A table of LoaderCase entries drives one
 * parameterised test, whose names are built from each entry's description. Each entry holds a
 * description, an OBJ text and the shapes that text must produce, and expectMeshIsSound adds
 * checks that must hold for any mesh. Standalone tests then cover several behaviours: number
 * parsing against the C library, vertex sharing in order of first use, filler normals and texture
 * coordinates for corners that lack them, and how corner numbers are read. The MaterialLibrary
 * fixture creates a folder and points the loader's sourceFile into it, so that mtllib names given
 * in a test's text resolve there.
 */
#include <gtest/gtest.h>

#include "view/WavefrontObjFile.h"

#include <array>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// One expected shape: its name, the size of each per-vertex array and the exact index list.
// Normals and textureCoords are 0 when no corner of the shape gives them.
struct ExpectedShape
{
    const char* name;
    size_t positions, normals, textureCoords;
    std::vector<uint32_t> indices;
};

// what serves as the failure trace and, through the name generator below, as the test's name. Two
// descriptions reducing to the same letters and digits would give duplicate test names.
struct LoaderCase
{
    const char* what;
    const char* text;
    std::vector<ExpectedShape> shapes;
};

// Three corners of a unit triangle and a fourth for quads.
#define POSITIONS "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"

// Indices restart at 0 in each shape and vertices are made only from corners used. So four written
// positions can give three vertices, and the same position list can give a full vertex set to two
// shapes.
const LoaderCase loaderCases[] = {
    { "vn is a normal, not a position", "v 0 0 0\nvn 0 0 1\nv 1 0 0\nv 1 1 0\nf 1//1 2//1 3//1\n",
      { { "", 3, 3, 0, { 0, 1, 2 } } } },
    { "a bare keyword matches and names the shape \"\"", POSITIONS "o first\nf 1 2 3\no\nf 1 2 3\n",
      { { "first", 3, 0, 0, { 0, 1, 2 } }, { "", 3, 0, 0, { 0, 1, 2 } } } },
    { "positions-only quad: two triangles, no normals or texture coordinates", POSITIONS "f 1 2 3 4\n",
      { { "", 4, 0, 0, { 0, 1, 2, 0, 2, 3 } } } },
    { "// corners give normals and no texture coordinates", POSITIONS "vn 0 0 1\nvt 0.5 0.5\nf 1//1 2//1 3//1\n",
      { { "", 3, 3, 0, { 0, 1, 2 } } } },
    { "full corners", POSITIONS "vn 0 0 1\nvt 0 0\nvt 1 0\nvt 1 1\nf 1/1/1 2/2/1 3/3/1\n",
      { { "", 3, 3, 3, { 0, 1, 2 } } } },
    { "a two-corner face adds no indices", POSITIONS "f 1 2\nf 1 2 3\n", { { "", 3, 0, 0, { 0, 1, 2 } } } },
    { "a lone two-corner face still makes an empty shape", POSITIONS "o line\nf 1 2\n", { { "line", 0, 0, 0, {} } } },
    { "corners shared within a shape give one vertex", POSITIONS "f 1 2 3\nf 1 3 4\n",
      { { "", 4, 0, 0, { 0, 1, 2, 0, 2, 3 } } } },
    { "corners shared across shapes give one vertex in each", POSITIONS "g a\nf 1 2 3\ng b\nf 3 2 1\n",
      { { "a", 3, 0, 0, { 0, 1, 2 } }, { "b", 3, 0, 0, { 0, 1, 2 } } } },
    { "a corner that differs in texture coordinate or normal only is a vertex of its own",
      POSITIONS "vt 0 0\nvt 1 1\nvn 0 0 1\nvn 0 1 0\nf 1/1/1 2/1/1 3/1/1\nf 1/2/1 2/1/2 3/1/1\n",
      { { "", 5, 5, 5, { 0, 1, 2, 3, 4, 2 } } } },
    { "faces before the first o or g line form a shape named \"\"", POSITIONS "f 1 2 3\no named extra\nf 2 3 4\n",
      { { "", 3, 0, 0, { 0, 1, 2 } }, { "named", 3, 0, 0, { 0, 1, 2 } } } },
    { "a group line before any face only names the next shape", POSITIONS "g unused\ng used\nf 1 2 3\n",
      { { "used", 3, 0, 0, { 0, 1, 2 } } } },
    { "faces may use positions written after them", "f 1 2 3\nv 0 0 0\nv 1 0 0\nv 1 1 0\n",
      { { "", 3, 0, 0, { 0, 1, 2 } } } },
    { "leading whitespace, tabs and CRLF line ends", "  v\t0 0 0\r\n\tv 1 0 0\r\nv 1 1 0\r\n f\t1 2\t3\r\n",
      { { "", 3, 0, 0, { 0, 1, 2 } } } },
    { "lone CR, CR LF, LF and blank lines end lines", "v 0 0 0\rv 1 0 0\r\nv 1 1 0\n\nv 0 1 0\r\rf 1 2 3 4\r\no x\n\rf 4 3 2",
      { { "", 4, 0, 0, { 0, 1, 2, 0, 2, 3 } }, { "x", 3, 0, 0, { 0, 1, 2 } } } },
    { "a keyword needs whitespace or the end after it", POSITIONS "f1 2 3\nox\nf 1 2 3\n", { { "", 3, 0, 0, { 0, 1, 2 } } } },
    { "the whitespace after a keyword is skipped whole", POSITIONS "g \t named\nf 1 2 3\n", { { "named", 3, 0, 0, { 0, 1, 2 } } } },
    { "comments, smoothing and unknown lines are ignored", "# v 9 9 9\ns 1\nl 1 2\nvp 1 2\n" POSITIONS "f 1 2 3\n",
      { { "", 3, 0, 0, { 0, 1, 2 } } } },
    { "a file without faces has no shapes", POSITIONS "o nothing\n", {} },

    // Hostile indices: the face that holds them is dropped, its neighbours stay.
    { "position 0", POSITIONS "f 0 1 2\nf 1 2 3\n", { { "", 3, 0, 0, { 0, 1, 2 } } } },
    { "relative position", POSITIONS "f -1 1 2\nf 1 2 3\n", { { "", 3, 0, 0, { 0, 1, 2 } } } },
    { "position past the end", POSITIONS "f 1 2 99\nf 1 2 3\n", { { "", 3, 0, 0, { 0, 1, 2 } } } },
    { "huge position", POSITIONS "f 1 2 99999999999999999999\nf 1 2 3\n", { { "", 3, 0, 0, { 0, 1, 2 } } } },
    { "texture coordinate past the end", POSITIONS "vt 0 0\nf 1/1 2/2 3/1\nf 1/1 2/1 3/1\n", { { "", 3, 0, 3, { 0, 1, 2 } } } },
    { "normal past the end", POSITIONS "vn 0 0 1\nf 1//1 2//2 3//1\nf 1//1 2//1 3//1\n", { { "", 3, 3, 0, { 0, 1, 2 } } } },
    { "relative normal", POSITIONS "vn 0 0 1\nf 1//-1 2//1 3//1\n", { { "", 0, 0, 0, {} } } },
    { "no digits at all", POSITIONS "f a b c\n", { { "", 0, 0, 0, {} } } },
    { "whitespace at the end of a face line is not a corner", POSITIONS "f 1 2 3  \nf 1 3 4 \t\n",
      { { "", 4, 0, 0, { 0, 1, 2, 0, 2, 3 } } } },
    { "whitespace after a normal is not a corner", POSITIONS "vn 0 0 1\nf 1//1 2//1 3//1 \n", { { "", 3, 3, 0, { 0, 1, 2 } } } },
};

#undef POSITIONS

// No members: the fixture exists so TEST_P can reach GetParam.
class Loader : public ::testing::TestWithParam<LoaderCase> {};

// Googletest calls PrintTo to show a parameter, so failures name the case by its description
// instead of dumping the struct's bytes.
void PrintTo (const LoaderCase& c, std::ostream* os) { *os << c.what; }

// Rules every loaded mesh keeps: whole triangles and every index within positions. Normals and
// texture coordinates are either absent or no longer than positions, one per vertex when present.
void expectMeshIsSound (const WavefrontObjFile::Mesh& mesh)
{
    EXPECT_EQ (mesh.indices.size() % 3, 0u);
    EXPECT_LE (mesh.normals.size(), mesh.positions.size());
    EXPECT_LE (mesh.textureCoords.size(), mesh.positions.size());
    for (auto index : mesh.indices)
        EXPECT_LT (index, mesh.positions.size());
}

// The mesh of a text that must give exactly one shape (an empty mesh when it does not).
WavefrontObjFile::Mesh loadOneMesh (const juce::String& text)
{
    WavefrontObjFile obj;
    EXPECT_TRUE (obj.load (text).wasOk());
    EXPECT_EQ (obj.shapes.size(), 1) << text;
    // An empty mesh on a shape-count mismatch lets the caller's size assertions fail instead of
    // indexing an empty array.
    return obj.shapes.size() == 1 ? obj.shapes[0]->mesh : WavefrontObjFile::Mesh {};
}

// A number as the C library reads it in the "C" locale.
float cLibraryNumber (const char* text)
{
    // Static, so the "C" locale object is made once and reused; strtod_l then reads with '.' as
    // the decimal point whatever the process locale is.
    static const locale_t cLocale = newlocale (LC_ALL_MASK, "C", nullptr);
    return (float) strtod_l (text, nullptr, cLocale);
}
} // namespace

TEST_P (Loader, BuildsTheExpectedShapes)
{
    const auto& c = GetParam();
    WavefrontObjFile obj;
    // load reports success for every case, including those whose faces are dropped; the
    // differences show only in the shapes built.
    ASSERT_TRUE (obj.load (c.text).wasOk());

    ASSERT_EQ ((size_t) obj.shapes.size(), c.shapes.size()) << c.what;
    for (size_t s = 0; s < c.shapes.size(); ++s)
    {
        // shapes is indexed with an int, hence the cast from size_t.
        const auto& shape = *obj.shapes[(int) s];
        const auto& expected = c.shapes[s];
        SCOPED_TRACE (std::string (c.what) + ", shape " + std::to_string (s));
        EXPECT_EQ (shape.name, juce::String (expected.name));
        EXPECT_EQ (shape.mesh.positions.size(), expected.positions);
        EXPECT_EQ (shape.mesh.normals.size(), expected.normals);
        EXPECT_EQ (shape.mesh.textureCoords.size(), expected.textureCoords);
        EXPECT_EQ (shape.mesh.indices, expected.indices);
        expectMeshIsSound (shape.mesh);
    }
}

// Runs of letters and digits are kept, with each run's first character raised to upper case and
// everything else dropped. "position 0" becomes "Position0", and "// corners give normals…" loses
// its slashes and starts "CornersGive".
INSTANTIATE_TEST_SUITE_P (Cases, Loader, ::testing::ValuesIn (loaderCases),
                          [] (const ::testing::TestParamInfo<LoaderCase>& param)
                          {
                              // "a two-corner face adds no indices" -> "ATwoCornerFaceAddsNoIndices"
                              std::string name;
                              bool upper = true;
                              for (const char* c = param.param.what; *c != 0; ++c)
                              {
                                  if (std::isalnum ((unsigned char) *c))
                                  {
                                      name += upper ? (char) std::toupper ((unsigned char) *c) : *c;
                                      upper = false;
                                  }
                                  else
                                  {
                                      upper = true;
                                  }
                              }
                              return name;
                          });

TEST (WavefrontObjFile, ReadsCoordinatesAsWrittenAndSharesVerticesInOrderOfFirstUse)
{
    // The fourth token "ignored" and the third vt value are skipped. "3e1" reads as 30. Position 3
    // is first used, so it becomes vertex 0 and x = 7. The second face reuses the same three
    // corners in reverse, giving indices 2, 1, 0.
    const auto mesh = loadOneMesh ("v 1.5 -2 3e1 ignored\nv 4 5 6\nv 7 8 9\nvt 0.25 0.75 0.5\nvn 0 2 0\n"
                                   "f 3/1/1 1/1/1 2/1/1\nf 2/1/1 1/1/1 3/1/1\n");
    ASSERT_EQ (mesh.positions.size(), 3u);
    // Three each, though the file holds one vt and one vn: these arrays hold one entry per vertex,
    // not per line.
    ASSERT_EQ (mesh.textureCoords.size(), 3u);
    ASSERT_EQ (mesh.normals.size(), 3u);
    EXPECT_FLOAT_EQ (mesh.positions[0].x, 7.0f);
    EXPECT_FLOAT_EQ (mesh.positions[1].x, 1.5f);
    EXPECT_FLOAT_EQ (mesh.positions[1].y, -2.0f);
    EXPECT_FLOAT_EQ (mesh.positions[1].z, 30.0f);
    EXPECT_FLOAT_EQ (mesh.textureCoords[0].u, 0.25f);
    EXPECT_FLOAT_EQ (mesh.textureCoords[0].v, 0.75f);   // not flipped
    EXPECT_FLOAT_EQ (mesh.normals[0].y, 2.0f);          // not normalised
    EXPECT_EQ (mesh.indices, (std::vector<uint32_t> { 0, 1, 2, 2, 1, 0 }));
}

TEST (WavefrontObjFile, KeepsNormalsInStepWhenOnlySomeCornersGiveThem)
{
    // Corners 1 and 3 appear in both faces but differ in texture and normal, so they are not
    // shared. The result is 3 + 3 = 6 vertices, and the first three get filler values so that
    // index i lines up across all three arrays.
    const auto mesh = loadOneMesh ("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvt 0.1 0.2\n"
                                   "f 1 2 3\nf 1/1/1 3/1/1 4/1/1\n");
    // Vertices 0-2 lack both; vertices 3-5 (corners 1, 3, 4 with both) have them at their own numbers.
    ASSERT_EQ (mesh.positions.size(), 6u);
    ASSERT_EQ (mesh.normals.size(), 6u);
    ASSERT_EQ (mesh.textureCoords.size(), 6u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ (mesh.normals[i].x, WavefrontObjFile::missingNormal.x);
        EXPECT_FLOAT_EQ (mesh.textureCoords[i].u, WavefrontObjFile::missingTextureCoord.u);
    }
    for (size_t i = 3; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ (mesh.normals[i].z, 1.0f);
        EXPECT_FLOAT_EQ (mesh.textureCoords[i].v, 0.2f);
    }
    // Vertex 5 comes from corner 4, position (0, 1, 0).
    EXPECT_FLOAT_EQ (mesh.positions[5].y, 1.0f);
}

TEST (WavefrontObjFile, LoadingAgainReplacesTheShapes)
{
    WavefrontObjFile obj;
    obj.load ("v 0 0 0\nv 1 0 0\nv 1 1 0\no a\nf 1 2 3\no b\nf 1 2 3\n");
    ASSERT_EQ (obj.shapes.size(), 2);
    // Loading empty text succeeds and clears the previous shapes instead of appending to them.
    EXPECT_TRUE (obj.load ("").wasOk());
    EXPECT_EQ (obj.shapes.size(), 0);
}

// Position k is (k, 0, 0), texture coordinate k is (k, 0) and normal k is (k, 0, 0), so each vertex
// of a one-triangle face tells the numbers its corner was written with.
TEST (WavefrontObjFile, ParsesFaceCornersAsWritten)
{
    // Nine of each, enough for every number the rows below use.
    juce::String numbered;
    for (int k = 1; k <= 9; ++k)
        numbered << "v " << k << " 0 0\nvt " << k << " 0\nvn " << k << " 0 0\n";

    using Corner = std::array<int, 3>;   // position, texture, normal: 0-based, -1 when not given
    struct Row { const char* face; std::vector<Corner> corners; };
    // The rows cover positions alone, position/texture, position//normal, a tab between corners,
    // mixed forms in one face, a leading '+' (read as 7) and a trailing space.
    const Row rows[] = {
        { "1 2 3", { { 0, -1, -1 }, { 1, -1, -1 }, { 2, -1, -1 } } },
        { "1/2 3/4 5/6", { { 0, 1, -1 }, { 2, 3, -1 }, { 4, 5, -1 } } },
        { "1//2 3//4 5//6", { { 0, -1, 1 }, { 2, -1, 3 }, { 4, -1, 5 } } },
        { "1/2/3\t4/5/6 7/8/9", { { 0, 1, 2 }, { 3, 4, 5 }, { 6, 7, 8 } } },
        { "1/2/3 4//5 6/7", { { 0, 1, 2 }, { 3, -1, 4 }, { 5, 6, -1 } } },
        { "+7 1 2", { { 6, -1, -1 }, { 0, -1, -1 }, { 1, -1, -1 } } },
        { "1/2/3 4/5/6 7/8/9 ", { { 0, 1, 2 }, { 3, 4, 5 }, { 6, 7, 8 } } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.face);
        const auto mesh = loadOneMesh (numbered + "f " + row.face + "\n");
        // Each row names three distinct corners, so the vertices follow corner order and the
        // indices are always 0, 1, 2.
        ASSERT_EQ (mesh.indices, (std::vector<uint32_t> { 0, 1, 2 }));

        std::vector<Corner> corners;
        for (size_t i = 0; i < mesh.positions.size(); ++i)
        {
            // The index bound covers a mesh with no texture array at all; otherwise a vertex
            // holding missingTextureCoord is taken as one whose corner gave no texture coordinate.
            const bool hasTexture = i < mesh.textureCoords.size()
                                 && mesh.textureCoords[i].u != WavefrontObjFile::missingTextureCoord.u;
            const bool hasNormal = i < mesh.normals.size() && mesh.normals[i].x != WavefrontObjFile::missingNormal.x;
            // Each stored value minus one recovers the 0-based number: corner "4/5/6" holds (4, 5,
            // 4…), giving {3, 4, 5}.
            corners.push_back ({ (int) mesh.positions[i].x - 1,
                                 hasTexture ? (int) mesh.textureCoords[i].u - 1 : -1,
                                 hasNormal ? (int) mesh.normals[i].x - 1 : -1 });
        }
        EXPECT_EQ (corners, row.corners);
    }
}

//==============================================================================
class MaterialLibrary : public ::testing::Test
{
protected:
    // A fatal assertion in SetUp stops the test body from running when the folder cannot be made.
    void SetUp() override
    {
        folder = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("model");
        ASSERT_TRUE (folder.createDirectory());
        // Only the folder of sourceFile matters here; no model.obj is written.
        obj.sourceFile = folder.getChildFile ("model.obj");
    }

    juce::File folder;
    WavefrontObjFile obj;
};

TEST_F (MaterialLibrary, UsemtlTakesTheLaterOfTwoSameNamedMaterialsAndInheritsUnsetValues)
{
    // The library sets Ns before any newmtl, defines "skin" twice, pads map_Kd's value with spaces
    // and separates Bump from its value with a tab.
    ASSERT_TRUE (folder.getChildFile ("lib.mtl").replaceWithText (
        "Ns 7\n"
        "newmtl skin\nKd 1 0 0\nNi 1.5\nmap_Kd  skin.png \n"
        "newmtl skin\nKd 0 1 0\nillum 2\nBump\tbump.png\n"
        "newmtl other\nKa 0.1 0.2 0.3\n"));

    // Shape c names two materials in a row, the second padded with spaces; the later line wins and
    // its name is trimmed.
    ASSERT_TRUE (obj.load ("mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\n"
                           "o a\nusemtl skin\nf 1 2 3\n"
                           "o b\nusemtl nothing-like-it\nf 1 2 3\n"
                           "o c\nusemtl other\nusemtl  skin \nf 1 2 3\n").wasOk());
    ASSERT_EQ (obj.shapes.size(), 3);

    const auto& skin = obj.shapes[0]->material;
    EXPECT_EQ (skin.name, "skin");
    EXPECT_FLOAT_EQ (skin.diffuse.x, 0.0f);
    EXPECT_FLOAT_EQ (skin.diffuse.y, 1.0f);
    EXPECT_FLOAT_EQ (skin.specularExponent, 7.0f);   // inherited from before the first newmtl
    EXPECT_FLOAT_EQ (skin.refractionIndex, 1.5f);    // inherited from the first "skin"
    EXPECT_EQ (skin.diffuseMap, "skin.png");
    // The file writes "illum" and "Bump", so these lookups only succeed if extraParameters matches
    // keys regardless of case.
    EXPECT_EQ (skin.extraParameters["ILLUM"], "2");
    EXPECT_EQ (skin.extraParameters["bump"], "bump.png");

    // An unknown name keeps the material current at the time.
    EXPECT_EQ (obj.shapes[1]->material.name, "skin");
    EXPECT_EQ (obj.shapes[2]->material.name, "skin");
    // Shape c ends on "skin", so nothing from "other", such as its ambient z of 0.3, carries over.
    EXPECT_FLOAT_EQ (obj.shapes[2]->material.ambient.z, 0.0f);
}

// Overlong UTF-8 sequences pass the framework's validity check; a name holding them must be read
// without overrunning a buffer (AddressSanitizer catches it) and still match byte for byte.
TEST_F (MaterialLibrary, NamesWithOverlongUtf8SequencesMatchByteForByte)
{
    const char mtl[] = "newmtl s\xc0\x89\xc0\x89k\xc0\x89\nKd 1 0 0\nmap_Kd \xc0\x89.png\n";
    // The bytes are written as they are, without the terminating zero, so no text conversion
    // touches them.
    ASSERT_TRUE (folder.getChildFile ("lib.mtl").replaceWithData (mtl, sizeof (mtl) - 1));
    const char text[] = "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl s\xc0\x89\xc0\x89k\nf 1 2 3\n";

    // The string is built from the raw bytes, the terminating zero left out, so the name reaches
    // the loader unchanged.
    ASSERT_TRUE (obj.load (juce::String::createStringFromData (text, (int) sizeof (text) - 1)).wasOk());
    ASSERT_EQ (obj.shapes.size(), 1);
    const auto& m = obj.shapes[0]->material;
    EXPECT_FLOAT_EQ (m.diffuse.x, 1.0f);
    // C0 89 decodes as a tab, so trimming takes it off the ends only.
    EXPECT_EQ (std::string (m.name.toRawUTF8()), "s\xc0\x89\xc0\x89k");
    EXPECT_EQ (std::string (m.diffuseMap.toRawUTF8()), ".png");
}

TEST_F (MaterialLibrary, AMissingLibraryIsReportedAndLeavesTheDefaultMaterial)
{
    std::vector<WavefrontObjFile::Material> materials;
    // Called directly, the reader returns a failed Result naming the file as given.
    const auto result = obj.loadMaterialLibrary ("absent.mtl", materials);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Cannot open file: absent.mtl");

    // A missing library does not make load fail; usemtl then finds no material, so the default one
    // stays, with specularExponent 1 and refractionIndex 0.
    ASSERT_TRUE (obj.load ("mtllib absent.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl skin\nf 1 2 3\n").wasOk());
    ASSERT_EQ (obj.shapes.size(), 1);
    const auto& m = obj.shapes[0]->material;
    EXPECT_EQ (m.name, "");
    EXPECT_FLOAT_EQ (m.specularExponent, 1.0f);
    EXPECT_FLOAT_EQ (m.refractionIndex, 0.0f);
}

TEST (WavefrontObjFileText, TextWithoutASourceFileReadsNoLibrary)
{
    // Text loaded from memory must not pick up a file that happens to lie in the root folder.
    WavefrontObjFile obj;
    std::vector<WavefrontObjFile::Material> materials;
    // obj has no sourceFile, so the library name must not be resolved against any folder.
    EXPECT_TRUE (obj.loadMaterialLibrary ("Character_Head_Model.mtl", materials).failed());
    EXPECT_TRUE (materials.empty());
}

TEST (WavefrontObjFile, ReadsNumbersAsTheCLibraryDoes)
{
    // The list covers signs, exponents, long digit runs, forms without digits before or after the
    // point, values at and past the limits of float, text the C library reads as zero, nan and
    // inf, and leading whitespace.
    const char* const numbers[] = { "0", "-0.000000", "1.5", "-2.428000", "2.047", "0.1", "0.3", "1e3", "-1.25E-2",
                                    "123456789012345", "1234567890.123456789", ".5", "5.", "+7.25", "0.000001",
                                    "3.4028235e38", "1e-50", "-.", "abc", "nan", "inf", "  \t 0.333333" };
    for (const auto* n : numbers)
    {
        SCOPED_TRACE (n);
        const juce::String number (n);
        // Each number after another on the same line: a misplaced cursor shows in the next one.
        const auto mesh = loadOneMesh ("v " + number + " " + number + " " + number + " rest\n"
                                       "vt " + number + " " + number + " rest\nf 1/1 1/1 1/1\n");
        ASSERT_EQ (mesh.positions.size(), 1u);
        ASSERT_EQ (mesh.textureCoords.size(), 1u);

        // strtod_l gives a double, which is then rounded to float, matching what a float field
        // would hold.
        const auto expected = cLibraryNumber (n);
        const auto& p = mesh.positions[0];
        const auto& uv = mesh.textureCoords[0];
        for (float read : { p.x, p.y, p.z, uv.u, uv.v })
        {
            // nan never compares equal, even to itself, so it is checked with isnan; every other
            // value must match exactly.
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (read));
            else
                EXPECT_EQ (read, expected);
        }
    }
}
