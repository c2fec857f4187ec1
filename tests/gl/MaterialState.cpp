// The material state: which branch a material takes, and the GL state the fixed branches
// leave for the vertices that follow.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

#include "GlLevelTest.h"
#include "GlTestWindow.h"
#include "core/EngineSettings.h"
#include "kinds/LevelAdd.h"
#include "render/device/Extensions.h"
#include "render/device/GlEntryPoints.h"
#include "render/device/Hardware.h"
#include "render/device/ShaderManager.h"
#include "render/passes/MaterialState.h"
#include "scene/Material.h"
#include "scene/PolyMesh.h"

// Checks how a material's slots, flags and the engine settings choose a drawing branch, and what
// GL state setupMaterial leaves behind. The fixture builds on a level holding one mesh; tests edit
// that mesh and the level's first material, run the setup, then read the state back from GL. One
// MaterialDrawState lasts through a test, so a second setup in the same test must also undo what
// the first switched on. Texture queries answer for the active unit, which is why units are
// selected before reading.
class MaterialStateTest : public GlLevelTest {
protected:
    // The test's own driver flags, the driver's as each test starts.
    Hardware hardware;
    // Members are built in declaration order, so hardware has to stay above shaders, and shaders
    // above drawn.
    ShaderManager shaders{hardware};
    MaterialDrawState drawn{shaders};
    void SetUp() override {
        GlLevelTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        // The member hides the global of the same name; copying it lets a test switch a driver
        // flag without changing the global.
        hardware = ::hardware;
        mesh = static_cast<PolyMesh*>(addObject(level(), "mesh", "mesh").object);
        material = level().materials[0];
        gltest::clearErrors();
    }

    // A GL texture entry in the Level's texture list; its index.
    int addTexture(GLenum target = GL_TEXTURE_2D) {
        GLuint name = 0;
        glGenTextures(1, &name);
        // The first bind turns the generated name into a texture of this target, and it stays
        // bound on whichever unit is active.
        glBindTexture(target, name);
        TextureImage entry;
        entry.setGlId(name);
        level().textures.push_back(entry);
        // The old count is the new entry's index, so 0 for the first one; this holds while
        // textureCount matches the size of the list.
        return static_cast<int>(level().textureCount++);
    }

    static bool enabledOn(int unit, GLenum cap) {
        // Leaves this unit active, so a texture query straight after a call reads the same unit.
        glActiveTextureARB(GL_TEXTURE0_ARB + static_cast<GLenum>(unit));
        return glIsEnabled(cap) == GL_TRUE;
    }

    PolyMesh* mesh = nullptr;
    Material* material = nullptr;
};

TEST_F(MaterialStateTest, BranchConditionsFollowSlotsFlagsAndSettings) {
    // Bit k stands for slotOf[k] below: Disp | Spec is 6, bits 1 and 2, which fills the
    // Displacement and Specular slots.
    enum Slots { D = 1, Disp = 2, Spec = 4, L1 = 8, M1 = 16 };
    struct Case {
        const char* what;
        int slots, flags;
        bool programs, displacement;
        const char* branch;
    };
    // Near misses sit beside the matches: with displacement off, a material holding both textures
    // falls to plain even with flag 8, while specular alone still gets specOnly.
    const Case cases[] = {
        {"specular texture without flag 8", Spec, 0, true, true, "plain"},
        {"specular with flag 8", Spec, 8, true, true, "specOnly"},
        {"specular without programs", Spec, 8, false, true, "plain"},
        {"displacement only", Disp, 4, true, true, "displaceOnly"},
        {"displacement and specular", Disp | Spec, 4, true, true, "displaceSpec"},
        {"displacement off, both set, flag 8", Disp | Spec, 8, true, false, "plain"},
        {"displacement off, specular alone, flag 8", Spec, 8 | 4, true, false, "specOnly"},
        {"layered", D | L1 | M1, 1, true, true, "layered"},
        {"layered without mask1", D | L1, 1, true, true, "plain"},
    };
    const int slotOf[5] = {Material::Diffuse, Material::Displacement, Material::Specular, Material::Layer1,
                           Material::Mask1};
    for (const Case& c : cases) {
        for (int& t : material->textures) t = -1;
        // Index 0 needs no real texture here, since shaderConditions is not given the level and
        // can only see that the slot is set.
        for (int k = 0; k < 5; ++k)
            if (c.slots & (1 << k)) material->textures[slotOf[k]] = 0;
        material->flags = c.flags;
        hardware.fragmentProgram = c.programs;
        engineSettings->displacement = c.displacement;
        const ShaderConditions s = shaderConditions(hardware, *mesh, material);
        // If several conditions were true at once, the first in this order would name the branch.
        const std::string branch = s.layered        ? "layered"
                                   : s.displaceSpec ? "displaceSpec"
                                   : s.displaceOnly ? "displaceOnly"
                                   : s.specOnly     ? "specOnly"
                                                    : "plain";
        EXPECT_EQ(branch, c.branch) << c.what;
    }
    // One envelope is enough to count as skinned, and that answer comes from the mesh, so it must
    // hold with a null material too.
    mesh->envelopes.resize(1);
    EXPECT_TRUE(shaderConditions(hardware, *mesh, nullptr).skinned);
}

TEST_F(MaterialStateTest, PlainColoursAndShininess) {
    material->diffuse = Vector4(0.5f, 0.25f, 1, 0.75f);
    material->ambient = Vector4(0.1f, 0.2f, 0.3f, 0.4f);
    material->shininess = 50.7f;
    glActiveTextureARB(GL_TEXTURE0_ARB);
    addTexture();  // bound on unit 0 before the material
    setupMaterial(drawn, level(), *mesh, true);
    GLfloat value[4] = {};
    glGetMaterialfv(GL_FRONT, GL_SHININESS, value);
    // The fraction is dropped, not rounded: 50.7 arrives as 50.
    EXPECT_EQ(value[0], 50.0f);
    glGetMaterialfv(GL_BACK, GL_AMBIENT, value);
    EXPECT_FLOAT_EQ(value[2], 0.3f);
    EXPECT_FLOAT_EQ(value[3], 1.0f) << "ambient alpha is 1";
    glGetFloatv(GL_CURRENT_COLOR, value);
    EXPECT_FLOAT_EQ(value[3], 0.75f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "unlit without a lightmap";
    EXPECT_TRUE(enabledOn(0, GL_TEXTURE_2D));
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "no diffuse texture: texture 0, not the one bound last";

    // A diffuse texture: white colour with the material's alpha, the texture bound.
    material->textures[Material::Diffuse] = 0;
    setupMaterial(drawn, level(), *mesh, true);
    glGetFloatv(GL_CURRENT_COLOR, value);
    EXPECT_EQ(value[0], 1.0f);
    EXPECT_FLOAT_EQ(value[3], 0.75f);
    // The setup may leave another unit active, and the binding query would then read that one.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), level().textures[0].glId);
    EXPECT_TRUE(drawn.dirty);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MaterialStateTest, EnvironmentMapUnlessSwitchedOff) {
    material->flags = 2;
    material->textures[Material::Layer1] = addTexture(GL_TEXTURE_CUBE_MAP);
    engineSettings->environmentMaps = "best";
    // Switched on first, so that finding it off afterwards shows the setup did it.
    glEnable(GL_LIGHTING);
    setupMaterial(drawn, level(), *mesh, true);
    EXPECT_TRUE(drawn.environmentMapActive);
    EXPECT_TRUE(enabledOn(0, GL_TEXTURE_CUBE_MAP)) << "no diffuse or lightmap: the cube map on unit 0";
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));

    setupReflectionMap(shaders.gl, level(), *mesh);
    EXPECT_TRUE(enabledOn(0, GL_TEXTURE_GEN_S));
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE);

    // The cube map and the coordinate generation are still on from above, so this second setup has
    // to clear both.
    engineSettings->environmentMaps = "none";
    setupMaterial(drawn, level(), *mesh, true);
    EXPECT_FALSE(drawn.environmentMapActive);
    EXPECT_FALSE(enabledOn(0, GL_TEXTURE_CUBE_MAP));
    EXPECT_FALSE(enabledOn(2, GL_TEXTURE_CUBE_MAP));
    EXPECT_FALSE(enabledOn(0, GL_TEXTURE_GEN_S));
    // The reflection setup left the texture matrix selected; matrix calls made later would
    // otherwise change that one.
    glMatrixMode(GL_MODELVIEW);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MaterialStateTest, IndicesPastTheirListsBindNothing) {
    // One index below the material list and one far past it: neither may read the list, and unit 0
    // ends with texturing off.
    for (int index : {-1, 99}) {
        mesh->materialIndex = index;
        setupMaterial(drawn, level(), *mesh, false);
        EXPECT_FALSE(enabledOn(0, GL_TEXTURE_2D)) << index;
    }
    mesh->materialIndex = 0;
    material->textures[Material::Diffuse] = 7;  // past the texture list
    setupMaterial(drawn, level(), *mesh, true);
    GLint bound = -1;
    glActiveTextureARB(GL_TEXTURE0_ARB);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
