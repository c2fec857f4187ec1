// The listener follows the current Level's camera; runs with a GL context under a private
// X server, where the camera's view matrix is compared with the view the renderer applies.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include "AudioTestDevice.h"
#include "CurrentLevel.h"
#include "GlTestWindow.h"
#include "WavWriter.h"
#include "render/device/GlRecord.h"
#include "render/passes/CameraView.h"
#include "scene/Camera.h"
#include "scene/Level.h"

namespace {

void expectListener(ALenum parameter, float x, float y, float z) {
    float v[3] = {-99, -99, -99};
    alGetListenerfv(parameter, v);
    EXPECT_NEAR(v[0], x, 1e-5f) << parameter;
    EXPECT_NEAR(v[1], y, 1e-5f) << parameter;
    EXPECT_NEAR(v[2], z, 1e-5f) << parameter;
}

}  // namespace

TEST(AudioListener, FollowsTheCamera) {
    ASSERT_TRUE(gltest::ready());
    resetAudio();  // a fresh start, so that the first sound makes the context
    ASSERT_TRUE(openNullAudio());

    Level level;
    const CurrentLevel current(level);
    Camera& camera = *level.camera;
    camera.pos = Vector3d(3.0, 0.0, 0.0);
    camera.rot = Vector3d(0.0, 90.0, 0.0);  // turned to face -x
    camera.listenerVelocity = Vector3d(0.0, 0.0, 0.5);
    // The first sound makes the context and places the listener at once.
    ASSERT_TRUE(WavWriter::writeTone("near.wav", 1, 22050, 16, 1.0));
    AudioObject& sound = soundAt(Audio::loadFile(Path("near.wav")));
    expectListener(AL_POSITION, 3.0f, 0.0f, 0.0f);
    audioFrames(1);

    expectListener(AL_POSITION, 3.0f, 0.0f, 0.0f);
    expectListener(AL_VELOCITY, 0.0f, 0.0f, 0.5f);
    float orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_NEAR(orientation[0], -1.0f, 1e-5f);  // at
    EXPECT_NEAR(orientation[2], 0.0f, 1e-5f);
    EXPECT_NEAR(orientation[4], 1.0f, 1e-5f);  // up

    // The orientation comes from the camera's own view matrix, the view the renderer applies.
    GLfloat applied[16];
    GlRecord gl;
    gl.matrixMode(GL_MODELVIEW);
    gl.loadIdentity();
    applyCameraView(gl, camera);
    glGetFloatv(GL_MODELVIEW_MATRIX, applied);
    const Matrix4 view = camera.viewMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(view[i], applied[i], 1e-5f) << i;

    // A sound's range is measured from the camera.
    sound.range = 10.0f;
    sound.position.set(3.0f, 0.0f, 2.5f);
    sound.startPlayback();
    audioFrames(1);
    EXPECT_FLOAT_EQ(sourceGain(sound), 0.75f);
    sound.stopPlayback();
}
