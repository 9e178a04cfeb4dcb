/*
 * Builds small zo2 models with a writer, saves them to disk, loads them back and compares the
 * filled record, the history log and the error reports with known values. Where the zo2 system
 * must be running, a ModelRig is declared first, so it is up before the load and outlives the
 * model. The loader fills a GEN_ZO2_MODEL that the test owns and hands to gen_zo2_free at the end.
 * After a load that must succeed, in_use is asserted before arrays are indexed, because a refused
 * file leaves none to read. Further tests cover the growing record store, damaged files and the
 * material calls on a loaded model.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gen_info.h"
#include "gen_zo2.h"
#include "model_fixture.h"
#include "zn_mem.h"

namespace {

// Pulls the logged file positions out of the history text, in the order they were printed. Pieces
// without a hex figure are dropped, so another message that happens to contain the word does not
// disturb the comparison. When the last line has no newline, end is npos and the length is larger
// than what remains, so substr simply stops at the end of the text.
std::vector<std::string> offset_lines(const std::string& history) {
  std::vector<std::string> lines;
  for (size_t at = history.find("offset "); at != std::string::npos; at = history.find("offset ", at + 1)) {
    const size_t end = history.find('\n', at);
    const std::string line = history.substr(at, end - at);
    if (line.find("0x") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(Zo2Reader, FixtureAReadsEveryBlockAndLogsItsOffsets) {
  ModelRig rig;
  zo2_fixture_a().write("a.zo2");
  GEN_ZO2_MODEL model{};
  EXPECT_EQ(gen_zo2_load(&model, "a.zo2"), 0);
  ASSERT_EQ(model.in_use, 1);
  EXPECT_STREQ(model.name, "a.zo2");
  EXPECT_EQ(model.header.version, 0x110);
  EXPECT_EQ(model.header.num_references, 1);
  EXPECT_EQ(model.header.num_internal_references, 1);
  EXPECT_EQ(model.header.num_reference_matrices, 1);
  EXPECT_EQ(model.header.data_block_size, 48u);
  EXPECT_EQ(model.header.text_block_size, 8);
  EXPECT_FLOAT_EQ(model.header.sphere[3], 2.2f);
  // The raw header keeps the file's byte order, low byte first: 0x10 + 0x01 * 256 = 0x110, the
  // version checked above.
  EXPECT_EQ(model.header.raw[0], 0x10);
  EXPECT_EQ(model.header.raw[1], 0x01);
  // The text block is 8 bytes long, so a name at offset 4 with its closing zero ("ref" is 3 + 1
  // bytes) ends exactly at the block's end.
  EXPECT_EQ(model.references[0].name_offset, 4);
  EXPECT_STREQ(gen_zo2_get_reference_name(&model, 0), "ref");
  EXPECT_FLOAT_EQ(model.matrices[0][0], 1.0f);
  EXPECT_FLOAT_EQ(model.matrices[0][15], 1.0f);
  EXPECT_FLOAT_EQ(model.reference_matrices[0].max_scale, 1.0f);
  const GEN_ZO2_MATERIAL_GROUP& group = model.internal_references[0].material_groups[0];
  EXPECT_EQ(group.num_face_groups, 1);
  EXPECT_EQ(group.face_groups[0].num_vertices, 3);
  float third[3];
  // Vertices lie 16 bytes apart although three floats are compared, so the third begins at 2 * 16
  // = 32 and the 48-byte block holds exactly three.
  std::memcpy(third, model.vertex_data + 32, sizeof third);
  EXPECT_FLOAT_EQ(third[0], 2.0f);
  EXPECT_FLOAT_EQ(third[2], -1.0f);
  // With a 16-byte step between vertices, an aligned start keeps the later vertices aligned too.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(model.vertex_data) % 16, 0u);
  EXPECT_EQ(model.materials, nullptr);  // no materials, no array
  EXPECT_EQ(model.references[0].zone, -1);

  const std::string history = rig.history();
  // Two equal neighbours mean that nothing was read between the two log lines, as for blocks this
  // fixture leaves empty. The tail can be checked by hand: 228 plus 48 bytes of vertex data is
  // 276, and 8 bytes of text bring it to the file size of 284.
  const std::vector<std::string> expected = {"offset 70   0x46",  "offset 77   0x4d",  "offset 145   0x91",
                                             "offset 228   0xe4", "offset 228   0xe4", "offset 276   0x114",
                                             "offset 276   0x114", "offset 276   0x114"};
  EXPECT_EQ(offset_lines(history), expected);
  EXPECT_NE(history.find("file_size 284\n"), std::string::npos);
  EXPECT_NE(history.find("total triangles : 1\n"), std::string::npos);
  EXPECT_NE(history.find("...and thats all for model : a.zo2\n"), std::string::npos);
  EXPECT_EQ(rig.error_count(), 0);
  gen_zo2_free(&model);
  EXPECT_EQ(model.in_use, 0);
}

// One pair of names and what the loader must derive from it. The object name carries the distance
// range after '#', the reference name carries the keywords for flags and collision type. A null
// report demands that no error was logged at all, not merely that a certain one is absent.
struct NameCase {
  const char* object;
  const char* reference;
  float lod_min, lod_max;
  uint32_t flags;
  uint8_t type;
  const char* report;  // null: none
};

TEST(Zo2Reader, ObjectAndReferenceNamesGiveRangesFlagsAndTypes) {
  // A bad or incomplete "cust" tag falls back to the range of an untagged name, -100000000 to
  // 100000000, and is reported. The exception is "300 100": both numbers were readable, so the
  // reversed range is kept along with the report. Tags are accepted in either case ("close",
  // "FAR"), but keywords are not: "CLAMP TRANSLUCEN" gives 3 and the lower-case spelling 0. Flags
  // add up as bits, so the two NO_ keywords together give 12, while DUMMY and INVISIBLE share the
  // value 16.
  const NameCase cases[] = {
      {"Rock#close", "r", -9999999.0f, 200.0f, 0, 1, nullptr},
      {"Tree#FAR", "r", 400.0f, 1000000000.0f, 0, 1, nullptr},
      {"Bush#mid", "r", 200.0f, 400.0f, 0, 1, nullptr},
      {"Wall#cust 100 250", "r", 100.0f, 250.0f, 0, 1, nullptr},
      {"Wall#cust 300 100", "r", 300.0f, 100.0f, 0, 1, "The max cust LOD value is smaller than min value"},
      {"Wall#cust", "r", -100000000.0f, 100000000.0f, 0, 1, "The cust parameters are missing"},
      {"Wall#cust #", "r", -100000000.0f, 100000000.0f, 0, 1, "The first cust parameter is empty"},
      {"Wall#cust 100", "r", -100000000.0f, 100000000.0f, 0, 1, "The second cust parameter is missing"},
      {"Wall#cust 100 #", "r", -100000000.0f, 100000000.0f, 0, 1, "The second cust parameter is empty"},
      {"Wall#huge", "r", -100000000.0f, 100000000.0f, 0, 1, "LOD type has to be close, mid, far or cust..... huge"},
      {"plain", "glass CLAMP TRANSLUCEN", -100000000.0f, 100000000.0f, 3, 1, nullptr},
      {"plain", "glass clamp translucen", -100000000.0f, 100000000.0f, 0, 1, nullptr},
      {"plain", "pole COLLISION_TYPE 2", -100000000.0f, 100000000.0f, 0, 2, nullptr},
      {"plain", "NO_CLIPPING NO_COLLISION", -100000000.0f, 100000000.0f, 12, 1, nullptr},
      {"plain", "a DUMMY", -100000000.0f, 100000000.0f, 16, 1, nullptr},
      {"plain", "INVISIBLE", -100000000.0f, 100000000.0f, 16, 1, nullptr},
  };
  // A fresh rig per case starts the error count at zero, so a report from one row cannot satisfy
  // or spoil the next.
  for (const NameCase& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " / " + c.reference);
    ModelRig rig;
    Zo2Writer w;
    w.triangles(c.object, c.reference, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
    w.write("n.zo2");
    GEN_ZO2_MODEL model{};
    gen_zo2_load(&model, "n.zo2");
    ASSERT_EQ(model.in_use, 1);
    const GEN_ZO2_REFERENCE& r = model.references[0];
    EXPECT_FLOAT_EQ(r.lod_min, c.lod_min);
    EXPECT_FLOAT_EQ(r.lod_max, c.lod_max);
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.collision_type, c.type);
    if (c.report)
      EXPECT_TRUE(rig.reported(c.report));
    else
      EXPECT_EQ(rig.error_count(), 0);
    gen_zo2_free(&model);
  }
}

// The search returns a reference number, not an object number. Object 1 is placed twice, as
// references 1 and 2, and the lookup of "ROCK" must give the first of them.
TEST(Zo2Reader, FindReferenceComparesObjectNamesIgnoringCase) {
  ModelRig rig;
  Zo2Writer w;
  w.triangles("tree", "first", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
  w.triangles("rock", "second", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}});
  w.reference(1, 0, "third");  // a second placement of rock
  w.write("f.zo2");
  GEN_ZO2_MODEL model{};
  gen_zo2_load(&model, "f.zo2");
  ASSERT_EQ(model.in_use, 1);
  EXPECT_EQ(gen_zo2_find_reference(&model, "ROCK"), 1);
  EXPECT_EQ(gen_zo2_find_reference(&model, "tree"), 0);
  EXPECT_EQ(gen_zo2_find_reference(&model, "second"), -1);  // reference names are not object names
  EXPECT_STREQ(gen_zo2_get_reference_name(&model, 2), "third");
  gen_zo2_free(&model);
}

// Bump maps load no texture, so their entries show the name rules without a GL context.
TEST(Zo2Reader, MapEntriesStayInStepWhenAbsentEmptyOrTooLong) {
  // The three materials put two faulty names ahead of a good one. The loader has to step over
  // exactly the bytes that belong to a rejected name, or whatever follows is read from the wrong
  // place. The third amount, 0.75, lies behind both bad names and would come out wrong after a
  // slip.
  ModelRig rig;
  Zo2Writer w = zo2_fixture_a();
  Zo2MaterialSpec zero_length;
  zero_length.red = 10;
  zero_length.maps[4] = {0.25f, "", 0};
  Zo2MaterialSpec too_long;
  too_long.red = 20;
  // 210 letters, ".tga" and the closing zero make the 215 quoted in the expected message. They
  // also explain the sizes summed up below: 41 bytes of entries with an empty name grow to 41 +
  // 215 = 256.
  too_long.maps[4] = {0.5f, std::string(210, 'b') + ".tga"};
  Zo2MaterialSpec plain;
  plain.red = 30;
  plain.maps[4] = {0.75f, "C:\\Art\\Bump.TGA"};
  plain.maps[3] = {0.1f, "lonely.tga"};  // a detail opacity map without a detail texture is ignored
  w.materials = {zero_length, too_long, plain};
  w.write("m.zo2");
  GEN_ZO2_MODEL model{};
  gen_zo2_load(&model, "m.zo2");
  ASSERT_EQ(model.in_use, 1);
  EXPECT_TRUE(rig.reported("gen_zo2_aux_get_name_from_file: lenght cant be 0 in m.zo2"));
  EXPECT_TRUE(
      rig.reported("gen_zo2_aux_get_name_from_file: filename for a texture map or reference is too long in m.zo2 215"));
  EXPECT_EQ(model.materials[0].red, 10);
  EXPECT_EQ(model.materials[1].red, 20);
  EXPECT_EQ(model.materials[2].red, 30);
  EXPECT_FLOAT_EQ(model.materials[1].bump_amount, 0.5f);
  EXPECT_FLOAT_EQ(model.materials[2].bump_amount, 0.75f);
  for (int i = 0; i < 3; ++i) {
    const GEN_ZO2_MATERIAL& m = model.materials[i];
    // Unused texture slots must read -1, since 0 could be taken for a real texture number, and the
    // texture matrix must start out neutral even for materials whose names were rejected.
    EXPECT_EQ(m.texture, -1);
    EXPECT_EQ(m.detail_texture, -1);
    EXPECT_EQ(m.further_texture[1], -1);
    EXPECT_EQ(m.shadow_texture, -1);
    EXPECT_FLOAT_EQ(m.texture_matrix[0], 1.0f);
    EXPECT_FLOAT_EQ(m.texture_matrix[3], 1.0f);
    EXPECT_FLOAT_EQ(m.texture_matrix[4], 0.0f);
  }
  const std::string history = rig.history();
  // The third material's bump name: last component, lower case, png.
  EXPECT_NE(history.find("bump map bump.png (ammount 0.750000) "), std::string::npos);
  // Every entry counted with its bytes: 284 for fixture A, 3 x 33 for the records, 41 + 256 + 67 for the entries.
  EXPECT_NE(history.find("file_size 747\n"), std::string::npos);
  gen_zo2_free(&model);
}

// Separates a detail entry that exists but yields no file name from one that is absent: the former
// is an error, the latter is passed over, as the map entry test above shows with "lonely.tga". The
// second material is the control, with a proper name and no report.
TEST(Zo2Reader, ADetailOpacityMapUnderADetailEntryWithoutAFileNameIsReported) {
  ModelRig rig;
  Zo2Writer w = zo2_fixture_a();
  Zo2MaterialSpec material;
  material.maps[2] = {0.5f, "C:\\ART\\"};  // a folder only: the entry is there, its file name is empty
  material.maps[3] = {0.5f, "mask.tga"};
  Zo2MaterialSpec named;
  named.maps[2] = {0.5f, "C:\\ART\\Stone.TGA"};
  named.maps[3] = {0.5f, "mask.tga"};
  w.materials = {material, named};
  w.write("m.zo2");
  GEN_ZO2_MODEL model{};
  gen_zo2_load(&model, "m.zo2");
  ASSERT_EQ(model.in_use, 1);
  const std::string text =
      "gen_zo2_load: there should be a detail texture map when there's a detail opacity map in filename m.zo2";
  const std::string errors = rig.errors();
  const size_t first = errors.find(text);
  EXPECT_NE(first, std::string::npos) << errors;
  // The second search begins one character after the first hit, so a repeat of the message would
  // be found. Had the first search failed, first + 1 would wrap to 0 and this check would pass,
  // which is why the one before it is needed.
  EXPECT_EQ(errors.find(text, first + 1), std::string::npos) << "only the material without a detail name";
  EXPECT_EQ(model.materials[0].detail_has_opacity_map, 1) << "the opacity map is loaded all the same";
  EXPECT_EQ(model.materials[1].detail_has_opacity_map, 1);
  gen_zo2_free(&model);
}

// Walks the store through its whole life in one sequence, so the order matters: later record
// numbers depend on which records earlier steps took or gave back.
TEST(Zo2Store, CreateReusesFreeRecordsGrowsByFiftyAndFreeAllGivesTheMemoryBack) {
  ModelRig rig;
  zo2_fixture_a().write("a.zo2");
  {
    GEN_ZO2_MODEL warm{};  // the first load sets up the file layer's and the logs' buffers for good
    gen_zo2_load(&warm, "a.zo2");
    gen_zo2_free(&warm);
  }
  // Taken after the warm-up load, so that the final comparison sees just the memory of the store
  // and its models.
  const int32_t baseline = rig.used();
  EXPECT_EQ(gen_zo2_create(), 0);
  EXPECT_EQ(gen_zo2s_count, 50);
  EXPECT_EQ(gen_zo2_create(), 1);
  gen_zo2_load(&gen_zo2s[1], "a.zo2");
  EXPECT_EQ(gen_zo2_search("a.zo2"), 1);
  // File names are matched with regard to case, unlike the object names in gen_zo2_find_reference.
  EXPECT_EQ(gen_zo2_search("A.zo2"), -1);
  // Clearing the mark is enough to offer the record again, and the next create must pick this
  // lowest free number rather than go on to 2.
  gen_zo2s[0].in_use = 0;
  EXPECT_EQ(gen_zo2_create(), 0);
  for (int i = 2; i < 50; ++i) EXPECT_EQ(gen_zo2_create(), i);
  // Records 0 to 49 are taken, so this call has to enlarge the array by another 50. The array may
  // move then, so records are addressed through gen_zo2s again afterwards; a pointer taken earlier
  // would be stale.
  EXPECT_EQ(gen_zo2_create(), 50);
  EXPECT_EQ(gen_zo2s_count, 100);
  EXPECT_EQ(gen_zo2_search("a.zo2"), 1);  // record numbers survive the move
  gen_zo2_free(&gen_zo2s[1]);
  gen_zo2_free(&gen_zo2s[1]);  // a free record: nothing
  EXPECT_EQ(gen_zo2_search("a.zo2"), -1);
  // Leaves a loaded model in the store on purpose: gen_zo2_free_all must release the contents of
  // records as well as the array, or the memory in use would stay above the baseline.
  gen_zo2_load(&gen_zo2s[7], "a.zo2");
  gen_zo2_free_all();
  EXPECT_EQ(gen_zo2s_count, 0);
  EXPECT_EQ(rig.used(), baseline);
  EXPECT_EQ(rig.error_count(), 0);
}

// Does without a ModelRig because that would start the zo2 system. The reports are therefore read
// straight from error.txt, and a missing file turns into an empty string that fails both searches.
TEST(Zo2Store, RefusedBeforeInit) {
  TempFolder folder;
  IoLibrary library(0);
  EXPECT_EQ(gen_zo2_create(), -1);  // never a valid record number
  GEN_ZO2_MODEL model{};
  gen_zo2_load(&model, "a.zo2");
  const std::string errors = folder.read("error.txt").value_or("");
  EXPECT_NE(errors.find("gen_zo2_create: zo2 system is not inited"), std::string::npos);
  EXPECT_NE(errors.find("gen_zo2_load: zo2 system is not inited -> a.zo2"), std::string::npos);
  gen_info_deinit();
}

// One way to spoil fixture A and the report it must cause. The function either patches the
// finished bytes directly or changes the writer and builds the bytes anew; a rebuild replaces the
// whole string, so a direct patch made before it would be lost.
struct DamageCase {
  const char* what;
  void (*damage)(Zo2Writer& w, std::string& bytes);
  const char* report;
};

TEST(Zo2Reader, DamagedFilesAreRefusedWithoutReadingOutOfBoundsOrLeaking) {
  // Several values sit just past a limit. The fixture has one object, one matrix and no materials,
  // so matrix 1 and material 1 do not exist; material numbers count from 1, with 0 for none. A
  // name offset of 8 is the first outside the 8-byte text. Three vertices from byte 16 end at 16 +
  // 48 = 64, beyond the block of 48.
  const DamageCase cases[] = {
      {"version", [](Zo2Writer&, std::string& b) { b[0] = 0x11; }, "gen_zo2_load: wrong file version (0x111)"},
      {"interleaved", [](Zo2Writer&, std::string& b) { b[2] = 4; }, "interleaved vertices not supported yet"},
      {"missing object", [](Zo2Writer& w, std::string& b) { w.references[0].object = 3; b = w.bytes(); },
       "reference to a missing object"},
      {"missing matrix", [](Zo2Writer& w, std::string& b) { w.references[0].matrix = 1; b = w.bytes(); },
       "reference to a missing matrix"},
      {"name outside text", [](Zo2Writer& w, std::string& b) { w.references[0].name_offset = 8; b = w.bytes(); },
       "reference name outside the text"},
      {"object name outside text", [](Zo2Writer& w, std::string& b) { w.objects[0].name_offset = 900; b = w.bytes(); },
       "object name outside the text"},
      {"missing material", [](Zo2Writer& w, std::string& b) { w.objects[0].groups[0].material = 1; b = w.bytes(); },
       "material group with a missing material"},
      {"vertices past block", [](Zo2Writer& w, std::string& b) { w.objects[0].groups[0].faces[0].vertices = 16; b = w.bytes(); },
       "face group arrays outside the vertex data"},
      {"vertices off a float boundary",
       [](Zo2Writer& w, std::string& b) { w.objects[0].groups[0].faces[0].vertices = 2; b = w.bytes(); },
       "face group arrays outside the vertex data"},
      {"normals past block",
       [](Zo2Writer& w, std::string& b) {
         // Bit 1 of the group says that it has normals; the offset set next is then in use and
         // must be checked: 40 + 48 = 88 is past the block.
         w.objects[0].groups[0].properties = 1;
         w.objects[0].groups[0].faces[0].normals = 40;
         b = w.bytes();
       },
       "face group arrays outside the vertex data"},
      {"short strip",
       [](Zo2Writer& w, std::string& b) {
         // Property 1 turns the face group into a strip, which needs three vertices for its first
         // triangle.
         w.objects[0].groups[0].faces[0].properties = 1;
         w.objects[0].groups[0].faces[0].num_vertices = 2;
         b = w.bytes();
       },
       "triangle strip of fewer than 3 vertices"},
      {"huge vertex block", [](Zo2Writer&, std::string& b) { b[21] = 0x7f; }, "is too short for its blocks"},
      {"cut in the header", [](Zo2Writer&, std::string& b) { b.resize(40); }, "ends inside a block"},
      {"cut in a face group", [](Zo2Writer&, std::string& b) { b.resize(200); }, "is too short for its blocks"},
      {"cut in the text", [](Zo2Writer&, std::string& b) { b.resize(b.size() - 3); }, "is too short for its blocks"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    ModelRig rig;
    Zo2Writer w = zo2_fixture_a();
    std::string bytes = w.bytes();
    c.damage(w, bytes);
    file_write("d.zo2", bytes);
    GEN_ZO2_MODEL model{};
    gen_zo2_load(&model, "d.zo2");  // the first report may grow the engine's buffers for good
    const int32_t baseline = rig.used();
    // The same file is loaded again into the same record, which shows that a refusal leaves the
    // record fit for reuse and that a repeated failure costs no memory.
    EXPECT_NE(gen_zo2_load(&model, "d.zo2"), 0);
    EXPECT_EQ(model.in_use, 0);
    EXPECT_EQ(model.vertex_data, nullptr);
    EXPECT_TRUE(rig.reported(c.report)) << rig.errors();
    EXPECT_EQ(rig.used(), baseline);
    EXPECT_EQ(zn_mem_check(), 2);
  }
}

TEST(Zo2Reader, MissingFileIsReported) {
  ModelRig rig;
  GEN_ZO2_MODEL model{};
  EXPECT_NE(gen_zo2_load(&model, "none.zo2"), 0);
  EXPECT_TRUE(rig.reported(
      "gen_zo2_load: cant load file none.zo2. HINT: make sure it actually exists in the directory."));
  // With no record to fill, the loader must still name the file in its report.
  gen_zo2_load(nullptr, "none.zo2");
  EXPECT_TRUE(rig.reported("gen_zo2_load: not a valid pointer for loading -> none.zo2"));
}

TEST(Zo2Object, AMaterialListStopsAtOneHundredAndSaysSo) {
  ModelRig rig;
  Zo2Writer w = zo2_fixture_a();
  // A copy, not a reference: assign below replaces the elements of the very vector this group
  // comes from.
  Zo2MaterialGroupSpec group = w.objects[0].groups[0];
  group.material = 1;
  w.objects[0].groups.assign(101, group);
  // Material 1 has to exist, or the loader would refuse the file before the list is built.
  w.materials.resize(1);
  w.write("o.zo2");
  GEN_ZO2_MODEL model{};
  gen_zo2_load(&model, "o.zo2");
  ASSERT_EQ(model.in_use, 1);
  int32_t* list = nullptr;
  // Repeated materials are not merged: 101 groups with the same material fill the list to its
  // limit of 100. The overflow is reported once and the first 100 entries stay usable.
  EXPECT_EQ(zn_3d_object_reference_get_material_list(&model, 0, &list), 100);
  EXPECT_EQ(list[99], 1);
  EXPECT_TRUE(rig.reported("zn_3d_object_reference_get_material_list: too many materials for a single list"));
  EXPECT_EQ(rig.error_count(), 1);
  gen_zo2_free(&model);
}

// The groups use materials 2, 0 and 1 in that order. The list keeps group order and skips the
// group with 0, which has no material, giving {2, 1}.
TEST(Zo2Object, MaterialListAndRecordsFollowTheMaterialGroups) {
  ModelRig rig;
  Zo2Writer w = zo2_fixture_a();
  Zo2MaterialGroupSpec second = w.objects[0].groups[0];
  w.objects[0].groups[0].material = 2;
  second.material = 0;
  Zo2MaterialGroupSpec third = second;
  third.material = 1;
  w.objects[0].groups.push_back(second);
  w.objects[0].groups.push_back(third);
  w.materials.resize(2);
  w.materials[1].green = 77;
  w.write("o.zo2");
  GEN_ZO2_MODEL model{};
  gen_zo2_load(&model, "o.zo2");
  ASSERT_EQ(model.in_use, 1);
  int32_t* list = nullptr;
  ASSERT_EQ(zn_3d_object_reference_get_material_list(&model, 0, &list), 2);
  EXPECT_EQ(list[0], 2);
  EXPECT_EQ(list[1], 1);
  GEN_ZO2_MATERIAL m{};
  // Material numbers are one higher than the array index, so number 2 reads and writes
  // materials[1]. The record is copied out, and a change to the copy reaches the model through the
  // set call.
  zn_3d_object_get_material(&model, 2, &m);
  EXPECT_EQ(m.green, 77);
  m.texture_matrix[5] = -0.5f;
  zn_3d_object_set_material(&model, 2, &m);
  EXPECT_FLOAT_EQ(model.materials[1].texture_matrix[5], -0.5f);
  // Compares addresses: the caller gets the model's own matrix, so writing through the pointer
  // would move the reference.
  EXPECT_EQ(zn_3d_object_get_reference_matrix_pointer(&model, 0), model.matrices[0]);
  zn_3d_object_get_material(&model, 3, &m);  // past the count: reported, nothing copied
  EXPECT_TRUE(rig.reported("assert failed"));
  gen_zo2_free(&model);
}

}  // namespace
